# The Windows build (cross-compiled with mingw-w64: cmake/mingw-w64-x86_64.cmake;
# scripts/build-windows configures it): the same sources as the desktop
# program above platform/, with the Windows layer (platform/windows/: Win32,
# WGL, winmm and ACM, WIC) in place of SDL, GLX, libjpeg and SDL2_mixer, and
# the shared seams of platform/ that need no library. The data folder and the
# loading picture's generated source come from a desktop build
# (MOXA_NATIVE_BUILD), whose tools make them.
set(MOXA_NATIVE_BUILD "" CACHE PATH "Desktop build folder holding data/ and generated/")
if(NOT EXISTS "${MOXA_NATIVE_BUILD}/data/sync.vrb" OR NOT EXISTS "${MOXA_NATIVE_BUILD}/generated/loading_picture_data.cpp")
  message(FATAL_ERROR "MOXA_NATIVE_BUILD must name a built desktop build folder (with data/ and generated/)")
endif()

# One .exe: zlib linked in, not its DLL.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

set(root ${CMAKE_SOURCE_DIR})
include_directories(${root})
# <GL/gl.h> and <GL/glu.h> completed to what the binding names (see there).
include_directories(BEFORE ${root}/platform/windows/include)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# <GL/gl.h> of mingw-w64 pulls in all of <windows.h> (and its macros:
# CreateWindow, ChoosePixelFormat, near, far, ...) unless these two are
# defined; the files above platform/ include it only for GL's types and
# constants. platform/windows/win32.h takes them back before <windows.h>.
add_compile_definitions(WINGDIAPI= APIENTRY=__stdcall CALLBACK=__stdcall)

# The same bytes from the same commit, wherever and whenever it is built: no
# link time in the PE header, no build folder in the code.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${root}=.)

file(GLOB MOXA_WINDOWS_SOURCES CONFIGURE_DEPENDS
  ${root}/platform/background_worker.cpp ${root}/platform/debug.cpp ${root}/platform/frame_deflate.cpp
  ${root}/platform/fullscreen_switch.cpp ${root}/platform/mono_mix.cpp ${root}/platform/mp3_frames.cpp
  ${root}/platform/png_writer.cpp ${root}/platform/process.cpp
  ${root}/platform/whole_file_save.cpp ${root}/platform/window_rect.cpp
  ${root}/platform/event_rules.cpp ${root}/platform/whole_file.cpp
  ${root}/platform/windows/*.cpp
  ${root}/sync/*.cpp ${root}/analysis/*.cpp ${root}/gr/*.cpp ${root}/ase/*.cpp ${root}/runtime/*.cpp ${root}/parts/*.cpp
  ${root}/capture/*.cpp ${root}/app/*.cpp)
set_source_files_properties(${root}/gr/image_scale.cpp PROPERTIES COMPILE_OPTIONS -O3)
set_source_files_properties(${root}/app/command_line.cpp
  PROPERTIES COMPILE_DEFINITIONS MOXA_VERSION="${MOXA_VERSION}")
# No install tree on Windows: the program finds its data in the working
# directory or in the data folder beside it.
set_source_files_properties(${root}/app/main.cpp PROPERTIES COMPILE_DEFINITIONS MOXA_INSTALLED_DATA="")

# Everything but main() is a library, which the unit tests link too (their
# stand-ins replace what they define, as on Linux). The debugger channel is
# installed before main by an object nothing refers to, which a library would
# drop: it is the program's own.
set(MOXA_WINDOWS_PROGRAM_SOURCES ${root}/app/main.cpp ${root}/platform/windows/windows_debug.cpp)
list(REMOVE_ITEM MOXA_WINDOWS_SOURCES ${MOXA_WINDOWS_PROGRAM_SOURCES})
add_library(moxa_windows STATIC ${MOXA_WINDOWS_SOURCES} ${MOXA_NATIVE_BUILD}/generated/loading_picture_data.cpp)
target_link_libraries(moxa_windows PUBLIC ZLIB::ZLIB gdi32 user32 winmm msacm32 ole32 windowscodecs uuid shell32)

# The program's resources: the icon the desktop build makes (its tools), the
# version information from the project's version, the manifest
# (packaging/windows/).
set(MOXA_ICON_FILE ${MOXA_NATIVE_BUILD}/packaging/icons/moxa-demo.ico)
if(NOT EXISTS ${MOXA_ICON_FILE})
  message(FATAL_ERROR "MOXA_NATIVE_BUILD has no ${MOXA_ICON_FILE} (its target moxa_icon makes it)")
endif()
enable_language(RC)
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)" moxa_version_numbers ${MOXA_VERSION})
set(MOXA_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
configure_file(${root}/packaging/windows/moxa-demo.rc.in ${CMAKE_BINARY_DIR}/moxa-demo.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/moxa-demo.rc PROPERTIES
  OBJECT_DEPENDS "${MOXA_ICON_FILE};${root}/packaging/windows/moxa-demo.manifest")

# A GUI program: a double-click opens no console window. Started from a
# console, it writes there all the same (platform/program_start.h).
add_executable(moxa-demo WIN32 ${MOXA_WINDOWS_PROGRAM_SOURCES} ${CMAKE_BINARY_DIR}/moxa-demo.rc)
target_link_libraries(moxa-demo PRIVATE moxa_windows)

# The data beside the program, as a user unpacks it.
add_custom_command(TARGET moxa-demo POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${MOXA_NATIVE_BUILD}/data ${CMAKE_BINARY_DIR}/data
  VERBATIM)

# The floor the start-up speed is measured against (scripts/bench-windows):
# a bare Win32 + WGL program that makes a window and shows one frame.
add_executable(moxa_bare_wgl ${root}/benches/windows/bare_wgl.cpp)
target_link_libraries(moxa_bare_wgl PRIVATE opengl32 gdi32 user32)

option(MOXA_TESTS "Build the tests" ON)
if(MOXA_TESTS)
  include(${root}/cmake/windows-tests.cmake)
endif()
