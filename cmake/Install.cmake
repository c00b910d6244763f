# What `cmake --install` puts where, and the Debian package CPack makes of it:
#   bin/zanfly                          the program
#   libexec/zanfly/zanfly-command       its bundled command interpreter (found from bin/ as
#                                       ZANFLY_HELPER_RELATIVE_DIR, host/command_process/
#                                       helper_files.cpp)
#   libexec/zanfly/zanfly-video.so      the video module, loaded only by a run with --video
#                                       (the component "video": a Debian package of its own)
#   share/man/man1/zanfly.1.gz          the manual page, with the project's version
#   share/bash-completion/completions/zanfly, share/zsh/vendor-completions/_zanfly,
#   share/fish/vendor_completions.d/zanfly.fish
#   share/doc/zanfly/copyright          the MIT licence, in Debian's machine-readable form
#   share/doc/zanfly/changelog.gz       the releases, in Debian's changelog form
#   share/zanfly/zanfly.html            the web page, when scripts/build-web has built it
# Only the programs, the video module and the page are installed: no library, header or test.
#
# Installing builds nothing but the installed files (the target zanfly_installed, which ./run
# builds), never the tests: cpack after ./run only copies.

set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME zanfly)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\"
                                      --target zanfly_installed
                              RESULT_VARIABLE _zanfly_built OUTPUT_VARIABLE _zanfly_log
                              ERROR_VARIABLE _zanfly_log)
if(NOT _zanfly_built EQUAL 0)
  message(FATAL_ERROR \"\${_zanfly_log}zanfly: building the installed files failed\")
endif()" ALL_COMPONENTS)

set(_zanfly_man ${CMAKE_CURRENT_BINARY_DIR}/zanfly.1)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/zanfly.1.in ${_zanfly_man} @ONLY)
# Debian wants manual pages compressed to the highest level, and the same bytes every build.
find_program(ZANFLY_GZIP gzip)
if(ZANFLY_GZIP)
  add_custom_command(OUTPUT ${_zanfly_man}.gz
                     COMMAND ${ZANFLY_GZIP} -9 -n -c ${_zanfly_man} > ${_zanfly_man}.gz
                     DEPENDS ${_zanfly_man} VERBATIM)
  add_custom_target(zanfly_man ALL DEPENDS ${_zanfly_man}.gz)
  set(_zanfly_docs zanfly_man)
  install(FILES ${_zanfly_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${_zanfly_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Relocations are resolved at start and made read-only (what Debian's hardening asks).
target_link_options(zanfly PRIVATE LINKER:-z,relro,-z,now)
target_link_options(zanfly-command PRIVATE LINKER:-z,relro,-z,now)

install(TARGETS zanfly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zanfly-command RUNTIME DESTINATION ${ZANFLY_INTERPRETER_INSTALL_DIR})
install(TARGETS zanfly_video LIBRARY DESTINATION ${ZANFLY_INTERPRETER_INSTALL_DIR}
        COMPONENT video)
install(FILES completions/zanfly.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zanfly)
install(FILES completions/_zanfly DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES completions/zanfly.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Debian's documents: the licence as a machine-readable copyright file, and a changelog.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE _zanfly_license)
string(REGEX REPLACE "\n$" "" _zanfly_license "${_zanfly_license}")
string(REGEX REPLACE "\n\n" "\n.\n" _zanfly_license "${_zanfly_license}")
string(REGEX REPLACE "\n" "\n " ZANFLY_LICENSE_INDENTED " ${_zanfly_license}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/debian/copyright.in
               ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/debian/changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Each Debian package carries the licence and the changelog under its own name.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zanfly-video COMPONENT video)
if(ZANFLY_GZIP)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
                     COMMAND ${ZANFLY_GZIP} -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog >
                             ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
  add_custom_target(zanfly_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zanfly-video COMPONENT video)
  list(APPEND _zanfly_docs zanfly_changelog)
endif()

# The web page is built apart (scripts/build-web, with emscripten): installed when it is there,
# so that nothing here needs emscripten.
set(ZANFLY_WEB_PAGE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zanfly)
install(CODE "if(EXISTS \"${ZANFLY_WEB_PAGE}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ZANFLY_WEB_PAGE_INSTALL_DIR}\" TYPE FILE
       FILES \"${ZANFLY_WEB_PAGE}\")
else()
  message(STATUS \"zanfly: no web page at ${ZANFLY_WEB_PAGE} (scripts/build-web builds it): not installed\")
endif()")

# Everything installed, and only that: what ./run builds, and what installing builds first when
# it is not built yet (the tests are never needed for it).
add_custom_target(zanfly_installed DEPENDS zanfly zanfly-command zanfly_video ${_zanfly_docs})

# Two Debian packages: zanfly, and zanfly-video with the video module, so that zanfly installs
# without FFmpeg's libraries; zanfly suggests it, and --video says when it is missing.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zanfly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZANFLY_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZANFLY_MAINTAINER}")
# Each package's description below starts with its own synopsis line: CPack puts no summary
# before a description when the summary is left at its own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}_${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL zanfly video)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ZANFLY_HOMEPAGE}")
# The packages' dependencies come from the shared libraries the installed programs link
# (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ZANFLY_PACKAGE_NAME zanfly)
set(CPACK_DEBIAN_ZANFLY_PACKAGE_SUGGESTS zanfly-video)
set(CPACK_DEBIAN_ZANFLY_DESCRIPTION
    "${PROJECT_DESCRIPTION}
zanfly re-creates a practical-joke program from the days of DOS on an
emulated PC and DOS of its own: growing circles on a CGA screen, a rising tone
and a fake virus warning; a key reveals the joke, a second key runs two
commands through the bundled command interpreter. It runs in the terminal, in
an SDL2 window with sound, or headless with a recording.")
set(CPACK_DEBIAN_VIDEO_PACKAGE_NAME zanfly-video)
set(CPACK_DEBIAN_VIDEO_PACKAGE_SECTION video)
set(CPACK_DEBIAN_VIDEO_PACKAGE_DEPENDS "zanfly (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_VIDEO_DESCRIPTION
    "video recording for zanfly (--video)
The module that lets zanfly write its run as a video (MP4 with H.264 and
AAC, WebM with VP9 and Opus, or GIF) through FFmpeg's libraries. zanfly
loads it only for a run with --video.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/;/out/")
include(CPack)
