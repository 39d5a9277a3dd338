# What `cmake --install` puts where, and the packages CPack makes of it:
#
#   Linux:   quillet_<version>_<arch>.deb, installing under /usr
#   Windows: quillet-<version>-win64.zip, the programs, a README of its
#            own, a text on setting up a board, a sample QUILLET.INI, the
#            nightly job as a batch file, the manual pages as texts and the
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
  # The sample settings are SAMPLE.INI, never QUILLET.INI: the folder may be
  # unpacked into a board's directory, and must not replace the board's own.
  set(QUILLET_PACKAGE_TEXTS
      doc/windows-readme.txt README.TXT
      doc/windows-board.txt BOARD.TXT
      doc/windows-sample.ini SAMPLE.INI
      tools/nightly/nightly.bat NIGHTLY.BAT
      LICENSE LICENSE.TXT)
  set(packaged)
  while(QUILLET_PACKAGE_TEXTS)
    list(POP_FRONT QUILLET_PACKAGE_TEXTS source name)
    configure_file(${CMAKE_SOURCE_DIR}/${source} ${CMAKE_BINARY_DIR}/package/${name} @ONLY
                   NEWLINE_STYLE WIN32)
    list(APPEND packaged ${CMAKE_BINARY_DIR}/package/${name})
  endwhile()
  install(FILES ${packaged} DESTINATION .)
  # The reference lives in the manual pages, which Windows has no reader
  # for: each goes into the folder as plain text, QUILLET.TXT and BBSFILE.TXT.
  find_program(QUILLET_GROFF groff)
  if(QUILLET_GROFF)
    foreach(page quillet bbsfile)
      set(source ${CMAKE_SOURCE_DIR}/doc/${page}.1)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
      execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=78 ${QUILLET_GROFF} -man -Tascii
                              -P-c -P-b -P-o -P-u -rLL=78n ${source}
                      OUTPUT_VARIABLE text RESULT_VARIABLE rendered ERROR_QUIET)
      if(NOT rendered EQUAL 0)
        message(FATAL_ERROR "groff could not render ${source}")
      endif()
      string(TOUPPER ${page} name)
      file(WRITE ${CMAKE_BINARY_DIR}/page-text/${name}.TXT "${text}")
      configure_file(${CMAKE_BINARY_DIR}/page-text/${name}.TXT ${CMAKE_BINARY_DIR}/package/${name}.TXT
                     @ONLY NEWLINE_STYLE WIN32)
      install(FILES ${CMAKE_BINARY_DIR}/package/${name}.TXT DESTINATION .)
    endforeach()
  else()
    message(STATUS "No groff: the Windows folder gets no QUILLET.TXT and BBSFILE.TXT")
  endif()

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
  set(pages doc/quillet.1 doc/bbsfile.1 doc/changelog)
  # The nightly job's own page, and the unit's pointer to it, once it is written.
  set(QUILLET_UNIT_DOCS "man:quillet(1) man:bbsfile(1)")
  if(EXISTS ${CMAKE_SOURCE_DIR}/doc/quillet-nightly.8)
    list(APPEND pages doc/quillet-nightly.8)
    set(QUILLET_UNIT_DOCS "man:quillet-nightly(8) ${QUILLET_UNIT_DOCS}")
  endif()
  foreach(source ${pages})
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
  if(EXISTS ${CMAKE_SOURCE_DIR}/doc/quillet-nightly.8)
    install(FILES ${CMAKE_BINARY_DIR}/doc/quillet-nightly.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/doc/copyright
                ${CMAKE_BINARY_DIR}/doc/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The nightly job of a board, PREFIX/lib/quillet/nightly, which cron and
  # the systemd service both start; the service and its timer go to
  # PREFIX/lib/systemd/system (/usr/lib/... from the package,
  # /usr/local/lib/... from a source install: both on systemd's search
  # path). The job names bbsfile, and the service the job, by their
  # installed paths, so both are configured when they are installed, for
  # the prefix of that install (cmake --install --prefix DIR, or the
  # package's /usr). The build tree gets a copy of the job for the tests,
  # which give it the build's bbsfile.
  set(QUILLET_NIGHTLY_BBSFILE ${CMAKE_INSTALL_FULL_BINDIR}/bbsfile)
  configure_file(${CMAKE_SOURCE_DIR}/tools/nightly/nightly.in ${CMAKE_BINARY_DIR}/tools/nightly/nightly
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                 GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  install(CODE "
    set(QUILLET_NIGHTLY_BBSFILE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/bbsfile\")
    set(QUILLET_NIGHTLY_PATH \"\${CMAKE_INSTALL_PREFIX}/lib/quillet/nightly\")
    set(QUILLET_UNIT_DOCS \"${QUILLET_UNIT_DOCS}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/tools/nightly/nightly.in\"
                   \"${CMAKE_BINARY_DIR}/installed/nightly\" @ONLY)
    configure_file(\"${CMAKE_SOURCE_DIR}/systemd/quillet@.service.in\"
                   \"${CMAKE_BINARY_DIR}/installed/quillet@.service\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/quillet\" TYPE PROGRAM
         FILES \"${CMAKE_BINARY_DIR}/installed/nightly\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
         FILES \"${CMAKE_BINARY_DIR}/installed/quillet@.service\"
               \"${CMAKE_SOURCE_DIR}/systemd/quillet@.timer\")
  ")

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # The package's files are staged under DESTDIR with the prefix /usr, so
  # the paths configured at install time are those of the installed package.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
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
