# Installation and the Debian package: the program to bin, its manual page
# (gzipped as Debian wants it: -9, no name or time stamp, so the same bytes
# each build) to share/man/man1, README (with its pictures), copyright and
# the changelog to share/doc/quorvane.
include(GNUInstallDirs)

find_program(QUORVANE_GZIP gzip REQUIRED)
set(QUORVANE_MAN_PAGE ${CMAKE_SOURCE_DIR}/man/quorvane.1)
set(QUORVANE_MAN_GZ ${CMAKE_BINARY_DIR}/man/quorvane.1.gz)
add_custom_command(
  OUTPUT ${QUORVANE_MAN_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${QUORVANE_MAN_PAGE} ${CMAKE_BINARY_DIR}/man/quorvane.1
  COMMAND ${QUORVANE_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/quorvane.1
  DEPENDS ${QUORVANE_MAN_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
# The package's changelog, which Debian wants beside the copyright.
set(QUORVANE_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${QUORVANE_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMAND ${QUORVANE_GZIP} -9nf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(quorvane_man ALL DEPENDS ${QUORVANE_MAN_GZ} ${QUORVANE_CHANGELOG_GZ})

# The program is installed without its debug information (most of its
# 12 MB), as the package has it; configured with QUORVANE_INSTALL_STRIP=OFF,
# cmake --install keeps it.
option(QUORVANE_INSTALL_STRIP "cmake --install strips the program of its debug information" ON)
if(QUORVANE_INSTALL_STRIP)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUORVANE_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md packaging/copyright ${QUORVANE_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# README's pictures of the screens, where its links find them.
install(DIRECTORY docs/screens DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The manual page must format without a single warning; groff says so only
# on its output, never in its exit code.
if(QUORVANE_TESTS)
  add_test(NAME ManualPage.FormatsWithoutWarnings
    COMMAND sh -c "out=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 \"$0\" 2>&1) && [ -z \"$out\" ] || { printf '%s\\n' \"$out\"; exit 1; }"
            ${QUORVANE_MAN_PAGE})
  # Into a folder of the build's own: no symbol table, no debug information.
  if(QUORVANE_INSTALL_STRIP)
    add_test(NAME Install.GivesTheProgramStripped
      COMMAND sh -c "rm -rf \"$1\" && \"$0\" --install \"$2\" --prefix \"$1\" >/dev/null && \
sections=$(\"$3\" -S -W \"$1/bin/quorvane\") && ! printf '%s\\n' \"$sections\" | grep -E '\\.(symtab|debug_info) '"
              ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}/install-check ${CMAKE_BINARY_DIR} ${CMAKE_READELF})
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT "Quorvane developers <quorvane-dev@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mirror and remove directory trees on DOS-style drives")
set(CPACK_PACKAGE_DESCRIPTION
    "A keyboard-driven text-screen utility that mirrors tagged directory trees
from a source drive to a target drive, with every file's date, time and
attributes, and removes tagged trees, on drive letters mapped onto host
directories (local, FAT images, or remote file systems mounted by sshfs).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries the program links (dpkg-shlibdeps); ALSA
# is opened at run time for --sound tone, so it is only recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libasound2)
include(CPack)
