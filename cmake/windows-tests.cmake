# The unit tests that need no OpenGL, cross-compiled for Windows and run by
# ctest through Wine (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR; the
# caller's environment names the Wine prefix: scripts/test-windows). One test
# program per folder as on Linux, each run whole: a Wine process costs a
# second or so to start, too much for one per test case. GoogleTest is built
# from the sources of Debian's googletest package.
set(MOXA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian package googletest)")
if(NOT EXISTS ${MOXA_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources at ${MOXA_GOOGLETEST_SOURCE} (Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${MOXA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

enable_testing()
set(tests ${root}/tests)

# The folders whose tests run on Windows, and the files left out of them:
#   hostile_*_test.cpp, gr_tex/hostile_files_test.cpp,
#     app/sync_editor_memory_test.cpp: tests/support/memory_probe forks and
#     reads /proc to measure a reader's (or the editor's) peak memory;
#   runtime/audio_test.cpp, runtime/run_time_library_test.cpp: SDL2_mixer and
#     the Linux loader (dlopen) of the Linux layer;
#   runtime/jpeg_test.cpp: libjpeg-turbo's exact pixels (WIC differs by 1);
#   gr_device/glx_vendor_test.cpp: GLX;
#   app/sync_save_test.cpp: makes its folders with mkdtemp and drops root's
#     rights (fork, setuid) to meet a folder it cannot write;
#   app/data_folder_test.cpp: its folders come from the POSIX test support
#     (tests/support/program_runner);
#   runtime/start_up_heap_test.cpp: glibc's heap, which only Linux shapes;
#   capture/: only the pieces without GL or the Linux program (the others
#     capture through the real program, or read frames back with libpng, or
#     set PATH with POSIX setenv and expect an ffmpeg on it);
#   analysis/: only the soundtrack's decoder (the others measure the analysis
#     against the tools' synthesiser, which needs LAME); it reads the test
#     sounds the Linux build makes (moxa_test_sounds, scripts/build-windows).
set(MOXA_WINDOWS_TEST_FOLDERS sync ase dispatch runtime app gr_tex gr_device capture windows analysis)
set(MOXA_WINDOWS_TEST_EXCLUDED
  sync/hostile_sync_test.cpp ase/hostile_ase_test.cpp gr_tex/hostile_files_test.cpp
  runtime/audio_test.cpp runtime/run_time_library_test.cpp runtime/jpeg_test.cpp
  gr_device/glx_vendor_test.cpp app/sync_save_test.cpp app/data_folder_test.cpp
  runtime/start_up_heap_test.cpp app/sync_editor_memory_test.cpp)
# Test cases left out where the Windows layer differs by design, or where a
# case relies on running in a process of its own (ctest runs each case apart
# on Linux, the whole program here):
#   the beep is MessageBeep on Windows, not a BEL on standard error;
#   the library-loading cases expect Linux's library names in their messages,
#     and count opens from a binding state that earlier cases leave loaded.
set(MOXA_WINDOWS_TEST_FILTER_gr_device
  "-DeviceTest.ADeviceThatNeverMadeAContextDeletesNothingAndBeepsOnce:LibraryLoadingTest.*")
set(MOXA_WINDOWS_CAPTURE_TESTS capture/frame_deflate_test.cpp capture/progress_test.cpp)
set(MOXA_WINDOWS_ANALYSIS_TESTS analysis/sound_decoder_test.cpp)

# Paths compiled into the tests are the Linux build's, seen through Wine's
# drive Z: (the whole Linux file system).
set(native_build "Z:${MOXA_NATIVE_BUILD}")

foreach(name ${MOXA_WINDOWS_TEST_FOLDERS})
  file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${tests} ${tests}/${name}/*.cpp)
  if(name STREQUAL "capture")
    set(sources ${MOXA_WINDOWS_CAPTURE_TESTS})
  elseif(name STREQUAL "analysis")
    set(sources ${MOXA_WINDOWS_ANALYSIS_TESTS})
  endif()
  list(REMOVE_ITEM sources ${MOXA_WINDOWS_TEST_EXCLUDED})
  list(TRANSFORM sources PREPEND ${tests}/)
  add_executable(moxa_${name}_tests ${sources})
  target_link_libraries(moxa_${name}_tests PRIVATE moxa_windows GTest::gtest_main GTest::gmock)
  target_compile_definitions(moxa_${name}_tests PRIVATE
    MOXA_BUILD_DIR="${native_build}" MOXA_DATA_DIR="${native_build}/data" MOXA_SOURCE_DIR="Z:${root}")
  set(filter)
  if(DEFINED MOXA_WINDOWS_TEST_FILTER_${name})
    set(filter --gtest_filter=${MOXA_WINDOWS_TEST_FILTER_${name}})
  endif()
  add_test(NAME moxa_${name}_tests COMMAND moxa_${name}_tests ${filter})
  set_tests_properties(moxa_${name}_tests PROPERTIES LABELS ${name} TIMEOUT 600)
endforeach()

# Programs the Wine checks (tests/windows/windows_check.py) run beside the
# demo: the debugger channel ended in each way a process ends, a reader of
# another program's message box, and a stand-in for ffmpeg.exe.
add_executable(moxa_debugger_ending ${tests}/windows/programs/debugger_ending.cpp
  ${root}/platform/windows/windows_debug.cpp)
target_link_libraries(moxa_debugger_ending PRIVATE moxa_windows)
add_executable(moxa_box_text ${tests}/windows/programs/box_text.cpp)
target_link_libraries(moxa_box_text PRIVATE user32)
add_executable(moxa_ffmpeg_stand_in ${tests}/windows/programs/ffmpeg_stand_in.cpp)
target_link_libraries(moxa_ffmpeg_stand_in PRIVATE shell32)
