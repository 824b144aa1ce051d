# The program's version, from one place: the project's version, plus the
# commit when the checkout is not that version's release tag (v<version>):
# "1.0.0" for the release, "1.0.0+git<commits>.<hash>" between releases (a
# Debian version that sorts after the release it builds on, and the later
# the more commits). Sets MOXA_VERSION; `moxa-demo --version` prints it and
# scripts read it from <build>/version.txt (one line).
set(MOXA_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  macro(moxa_git output)
    execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    RESULT_VARIABLE moxa_git_status OUTPUT_VARIABLE ${output}
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT moxa_git_status EQUAL 0)
      set(${output} "")
    endif()
  endmacro()
  moxa_git(moxa_release_tag describe --tags --exact-match --match v${PROJECT_VERSION} HEAD)
  if(moxa_release_tag STREQUAL "")
    moxa_git(moxa_commits rev-list --count HEAD)
    moxa_git(moxa_hash rev-parse --short=7 HEAD)
    if(NOT moxa_commits STREQUAL "" AND NOT moxa_hash STREQUAL "")
      set(MOXA_VERSION "${PROJECT_VERSION}+git${moxa_commits}.${moxa_hash}")
    endif()
  endif()
  # Each commit appends to HEAD's log: configure again then, so a build's
  # version never names an older commit.
  moxa_git(moxa_head_log rev-parse --git-path logs/HEAD)
  if(NOT moxa_head_log STREQUAL "")
    get_filename_component(moxa_head_log ${moxa_head_log} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    if(EXISTS ${moxa_head_log})
      set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${moxa_head_log})
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/version.txt CONTENT "${MOXA_VERSION}\n")
