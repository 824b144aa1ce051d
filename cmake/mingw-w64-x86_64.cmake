# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (GCC). The
# "-posix" compilers use winpthreads, which std::thread and std::mutex need
# (the "-win32" ones lack them in GCC 12). Everything is linked statically:
# one .exe with no DLLs of ours beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MOXA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MOXA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MOXA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MOXA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MOXA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the cross-compiled test programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
