# What `cmake --install` puts where a Linux system expects it, and the Debian
# package CPack makes of the same tree (`cpack -G DEB` in a Release build):
#
#   bin/moxa-demo                                the program
#   share/moxa-demo/                             its data (build/data/)
#   share/applications/moxa-demo.desktop         the desktop entry
#   share/icons/hicolor/NxN/apps/moxa-demo.png   the icon, 16 to 256 pixels
#   share/man/man1/moxa-demo.1.gz                the manual page
#   share/doc/moxa-demo/                         README, LICENSE, copyright, changelog
#
# Only the program and what it reads are installed: no tool, test or
# benchmark. The program finds the data relative to itself
# (app/data_folder.h), so the tree may be installed under any prefix.
find_program(MOXA_GZIP gzip REQUIRED)

set(MOXA_PACKAGING_SOURCE ${CMAKE_SOURCE_DIR}/packaging)
set(MOXA_PACKAGING_BUILD ${CMAKE_BINARY_DIR}/packaging)
set(MOXA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/moxa-demo)

# The changelog's entry is dated by the commit it is built from, so two
# builds of one commit give the same bytes.
set(MOXA_CHANGELOG_DATE "Thu, 01 Jan 2026 00:00:00 +0000")
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  moxa_git(moxa_commit_date log -1 --format=%aD HEAD)
  if(NOT moxa_commit_date STREQUAL "")
    set(MOXA_CHANGELOG_DATE ${moxa_commit_date})
  endif()
endif()
configure_file(${MOXA_PACKAGING_SOURCE}/changelog.in ${MOXA_PACKAGING_BUILD}/changelog @ONLY)

# Debian wants manual pages and changelogs compressed with gzip -9n (no name,
# no time stamp: the same bytes on every build).
set(MOXA_GZIPPED)
foreach(pair "${MOXA_PACKAGING_SOURCE}/moxa-demo.1|moxa-demo.1" "${MOXA_PACKAGING_BUILD}/changelog|changelog")
  string(REPLACE "|" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 name)
  add_custom_command(
    OUTPUT ${MOXA_PACKAGING_BUILD}/gz/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MOXA_PACKAGING_BUILD}/gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${MOXA_PACKAGING_BUILD}/gz/${name}
    COMMAND ${MOXA_GZIP} -9nf ${MOXA_PACKAGING_BUILD}/gz/${name}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND MOXA_GZIPPED ${MOXA_PACKAGING_BUILD}/gz/${name}.gz)
endforeach()
add_custom_target(moxa_packaging ALL DEPENDS ${MOXA_GZIPPED})
add_dependencies(moxa_packaging moxa_icon moxa_data)

install(TARGETS moxa-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${MOXA_DATA_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/moxa-demo)
install(FILES ${MOXA_PACKAGING_SOURCE}/moxa-demo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES ${MOXA_PACKAGING_BUILD}/icons/${size}x${size}/moxa-demo.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${MOXA_PACKAGING_BUILD}/gz/moxa-demo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${MOXA_PACKAGING_SOURCE}/copyright
              ${MOXA_PACKAGING_BUILD}/gz/changelog.gz
        DESTINATION ${MOXA_DOC_DIR})

# The Debian package: moxa-demo_<version>_amd64.deb.
set(CPACK_PACKAGE_NAME moxa-demo)
set(CPACK_PACKAGE_VERSION ${MOXA_VERSION})
set(CPACK_PACKAGE_VENDOR "Moxa demo developers")
set(CPACK_PACKAGE_CONTACT "Moxa demo developers <moxa-demo@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time OpenGL demo with its own music")
set(CPACK_PACKAGE_DESCRIPTION
  "Moxa demo opens a window and plays a fixed show of OpenGL effects (still
images, wipes, a breathing chrome torus knot, a rotating logo) in time with
its soundtrack. The pictures, models and music are made by the project's own
code. It can also render the show into PNG frames or a video.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps the programs of that section in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time with dlopen, so dpkg-shlibdeps cannot see them: OpenGL
# and GLU with Mesa's drivers and SDL2_mixer (the soundtrack) are needed by
# every run. SDL2_ttf and its font (dev mode's strip) and libmpg123 (the
# soundtrack's analysis) only by dev mode and --analyse, which say what is
# missing when they are absent: recommended, so a plain install has them
# and a minimal one may leave them out. CPack gives SOURCE_DATE_EPOCH's time
# (scripts/release sets the commit's) to every entry of the package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libglu1-mesa, libgl1-mesa-dri, libsdl2-mixer-2.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-ttf-2.0-0, libmpg123-0, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg")
include(CPack)
