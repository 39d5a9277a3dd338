# What `cmake --install` puts where, and the packages CPack makes of it:
#
#   Linux:   quillet_<version>_<arch>.deb, installing under /usr
#   Windows: quillet-<version>-win64.zip, the programs, two texts and the
#            licence
#
# scripts/package builds both.

set(QUILLET_DOC_TEXTS ${CMAKE_SOURCE_DIR}/README.md)

if(WIN32)
  # One folder to unpack beside the board: the programs and the texts, with
  # DOS line ends so that every editor of the system shows them.
  install(TARGETS quillet RUNTIME DESTINATION .)
  if(TARGET bbsfile)
    install(TARGETS bbsfile RUNTIME DESTINATION .)
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/package/README.TXT @ONLY
                 NEWLINE_STYLE WIN32)
  configure_file(${CMAKE_SOURCE_DIR}/doc/windows-board.txt ${CMAKE_BINARY_DIR}/package/BOARD.TXT
                 @ONLY NEWLINE_STYLE WIN32)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.TXT @ONLY
                 NEWLINE_STYLE WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/package/README.TXT ${CMAKE_BINARY_DIR}/package/BOARD.TXT
                ${CMAKE_BINARY_DIR}/package/LICENSE.TXT
          DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quillet-${PROJECT_VERSION}-win64)
else()
  include(GNUInstallDirs)
  install(TARGETS quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET bbsfile)
    install(TARGETS bbsfile RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  # Manual pages and the change log are installed compressed, as Debian
  # keeps them; -n leaves the time out, so the same sources give the same
  # bytes.
  set(compressed)
  foreach(source doc/quillet.1 doc/bbsfile.1 doc/changelog)
    get_filename_component(name ${source} NAME)
    set(gz ${CMAKE_BINARY_DIR}/doc/${name}.gz)
    add_custom_command(
      OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
      COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/${source} > ${gz}
      DEPENDS ${CMAKE_SOURCE_DIR}/${source}
      VERBATIM)
    list(APPEND compressed ${gz})
  endforeach()
  add_custom_target(quillet_docs ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_BINARY_DIR}/doc/quillet.1.gz ${CMAKE_BINARY_DIR}/doc/bbsfile.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/doc/copyright
                ${CMAKE_BINARY_DIR}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The nightly pass of a board as a systemd timer and its service, beside
  # the cron script of the README: /usr/lib/systemd/system from the package,
  # /usr/local/lib/systemd/system from a source install (both on systemd's
  # search path). The units find bbsfile in either bin directory by name.
  install(FILES ${CMAKE_SOURCE_DIR}/systemd/quillet@.service
                ${CMAKE_SOURCE_DIR}/systemd/quillet@.timer
          DESTINATION lib/systemd/system)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The C++ runtime is Debian's own shared libstdc++, named in Depends by
  # dpkg-shlibdeps: the system's security updates of it reach the program,
  # and the package stays small. (The Windows build links it statically,
  # since nothing there provides it.)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillet developers <developers@quillet.example.org>")
endif()

set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "The Quillet developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "validates the new users of a ProBoard bulletin-board system")
# Lines of at most 80 characters: the package's description shows them as
# they are.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Quillet makes an unattended validation pass over the user base of a\n"
  "ProBoard board: every user waiting for validation whose level has a\n"
  "VALPATH entry in QUILLET.INI gets the board's validation template\n"
  "applied. The user files are backed up first, and a pass that fails puts\n"
  "them back.\n"
  "\n"
  "The package also holds bbsfile, which shows, makes and compares user\n"
  "bases, and previews what tonight's pass will do without changing the\n"
  "board.")
set(CPACK_STRIP_FILES ON)
include(CPack)
