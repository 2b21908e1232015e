# Installation and the Debian package. `cmake --install` puts both programs in bin/ and their
# manual pages in share/man/man1; `cpack -G DEB` wraps the same files in a Debian package with
# /usr as its prefix. Modules for other machines go to lib/roriza/, where the packer looks for
# a module it does not find beside itself.
include(GNUInstallDirs)

set(RORIZA_VERSION "2.42c")
set(RORIZA_MODULE_INSTALL_DIR "lib/roriza" CACHE STRING
    "Folder under the prefix for self-extracting modules of other machines")
set(RORIZA_MAINTAINER "RORIZA maintainers <roriza@example.org>" CACHE STRING
    "Maintainer named in the Debian package")

install(TARGETS roriza roriza-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The installed packer finds that folder from its own, whatever the prefix.
file(RELATIVE_PATH RORIZA_MODULE_FOLDER_FROM_BIN /prefix/${CMAKE_INSTALL_BINDIR}
     /prefix/${RORIZA_MODULE_INSTALL_DIR})
target_compile_definitions(roriza_pack_lib PRIVATE
  RORIZA_MODULE_FOLDER_FROM_BIN="${RORIZA_MODULE_FOLDER_FROM_BIN}")

# Manual pages are installed compressed where gzip is at hand, as Debian expects them.
find_program(RORIZA_GZIP gzip)
set(RORIZA_MAN_PAGES roriza.1 roriza-pack.1)
if(RORIZA_GZIP)
  set(RORIZA_MAN_FILES)
  foreach(page ${RORIZA_MAN_PAGES})
    set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${RORIZA_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/man/${page} > ${compressed}
      DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}
      VERBATIM)
    list(APPEND RORIZA_MAN_FILES ${compressed})
  endforeach()
else()
  list(TRANSFORM RORIZA_MAN_PAGES PREPEND ${CMAKE_SOURCE_DIR}/man/ OUTPUT_VARIABLE RORIZA_MAN_FILES)
endif()
install(FILES ${RORIZA_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The README links the documents of docs/ and the picture there, so they go beside it.
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The Debian package's own documents: the copyright file (the licence of LICENSE in the
# machine-readable form), the changelog, and the lintian overrides, one reason above each.
set(RORIZA_DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE RORIZA_LICENCE_LINES)
list(FILTER RORIZA_LICENCE_LINES EXCLUDE REGEX "^(MIT License|Copyright .*)$")
set(RORIZA_COPYRIGHT_TEXT
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: roriza\n\n"
  "Files: *\n"
  "Copyright: 2026 The RORIZA developers\n"
  "License: Expat\n")
set(RORIZA_LICENCE_STARTED OFF)
foreach(line IN LISTS RORIZA_LICENCE_LINES)
  if(line STREQUAL "")
    if(RORIZA_LICENCE_STARTED)
      string(APPEND RORIZA_COPYRIGHT_TEXT " .\n")
    endif()
  else()
    set(RORIZA_LICENCE_STARTED ON)
    string(APPEND RORIZA_COPYRIGHT_TEXT " ${line}\n")
  endif()
endforeach()
string(REPLACE ";" "" RORIZA_COPYRIGHT_TEXT "${RORIZA_COPYRIGHT_TEXT}")
file(CONFIGURE OUTPUT ${RORIZA_DEBIAN_DIR}/copyright CONTENT "${RORIZA_COPYRIGHT_TEXT}")
file(READ ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides RORIZA_OVERRIDES)
if(RORIZA_AARCH64_BIN)
  file(READ ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides-aarch64 RORIZA_MORE_OVERRIDES)
  string(APPEND RORIZA_OVERRIDES "${RORIZA_MORE_OVERRIDES}")
endif()
file(CONFIGURE OUTPUT ${RORIZA_DEBIAN_DIR}/roriza CONTENT "${RORIZA_OVERRIDES}" @ONLY)
install(FILES ${RORIZA_DEBIAN_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${RORIZA_DEBIAN_DIR}/roriza DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
if(RORIZA_GZIP)
  add_custom_command(OUTPUT ${RORIZA_DEBIAN_DIR}/changelog.gz
    COMMAND ${RORIZA_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
            > ${RORIZA_DEBIAN_DIR}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
  set(RORIZA_CHANGELOG_FILE ${RORIZA_DEBIAN_DIR}/changelog.gz)
  install(FILES ${RORIZA_DEBIAN_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES packaging/debian/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
# The files made for installation, one target for them, which the demo builds with the programs.
add_custom_target(roriza_documents ALL DEPENDS ${RORIZA_MAN_FILES} ${RORIZA_CHANGELOG_FILE})

if(RORIZA_TESTS)
  # Installs into a scratch DESTDIR and packs with the installed packer alone.
  add_test(NAME PackInstall.InstalledPackerFindsItsModule
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/pack_install_test.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR} ${RORIZA_MODULE_INSTALL_DIR})
  set_tests_properties(PackInstall.InstalledPackerFindsItsModule PROPERTIES TIMEOUT 120)
  add_test(NAME PackDebian.PackageHasItsDocumentsAndPassesLintian
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/pack_debian_test.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_SOURCE_DIR})
  set_tests_properties(PackDebian.PackageHasItsDocumentsAndPassesLintian PROPERTIES TIMEOUT 180)
endif()

set(CPACK_PACKAGE_NAME roriza)
set(CPACK_PACKAGE_VERSION ${RORIZA_VERSION})
set(CPACK_PACKAGE_VENDOR "RORIZA")
set(CPACK_PACKAGE_CONTACT ${RORIZA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting ZEP archives: packer and module")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RORIZA_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the first line of the package description; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "roriza-pack turns files and folders into a self-extractor: the roriza\n"
  "module followed by a ZEP archive, which the receiver runs to extract, test\n"
  "or list the files without installing anything. It also lists and tests\n"
  "existing archives and self-extractors.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
find_program(RORIZA_DPKG dpkg)
if(RORIZA_DPKG)
  execute_process(COMMAND ${RORIZA_DPKG} --print-architecture
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
find_program(RORIZA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RORIZA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
include(CPack)
