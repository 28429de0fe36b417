# What `cmake --install` puts where (the GNU places), and the Debian package
# that `cpack -G DEB` makes of the same files.
#
#   bin/tovik-pack, bin/tovik-mkinstaller         the authors' tools
#   libexec/tovik/tovik-setup-stub                the bare installer, where an
#                                                 installed tovik-mkinstaller
#                                                 looks for it (tools/)
#   libexec/tovik/tovik-setup.exe                 the bare Windows installer,
#                                                 for --windows, when named
#   share/tovik/tovik-setup                       the installer of the sample
#   share/tovik/pictures/                         its pictures, for --pictures
#   share/man/man1/*.1.gz, share/doc/<package>/   the manual pages, the README

install(TARGETS tovik-pack tovik-mkinstaller RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tovik-setup-stub)
  install(TARGETS tovik-setup-stub RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tovik)
endif()
# The bare Windows installer, where an installed tovik-mkinstaller --windows
# looks for it. Only the Windows tree builds it, so it is named here
# (scripts/build-win names its own), and a tree without it installs all else.
set(TOVIK_PACKAGE_WINDOWS_STUB "" CACHE FILEPATH
    "a Windows tree's tovik-setup-stub.exe, installed as libexec/tovik/tovik-setup.exe")
if(TOVIK_PACKAGE_WINDOWS_STUB)
  install(PROGRAMS ${TOVIK_PACKAGE_WINDOWS_STUB} DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tovik
          RENAME tovik-setup.exe)
endif()
# The installer of the sample is installed where tools/ makes it (once the
# whole tree has been read).
# The sample's pictures, which authors may give their own installers.
file(GLOB tovik_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/pictures/*.bmp
     ${PROJECT_SOURCE_DIR}/resources/pictures/*.ico)
install(FILES ${tovik_pictures} DESTINATION ${CMAKE_INSTALL_DATADIR}/tovik/pictures)

# The manual pages, compressed as Debian keeps them.
set(tovik_man_pages tovik-pack.1 tovik-mkinstaller.1 tovik-setup.1)
find_program(TOVIK_GZIP gzip)
set(tovik_man_files)
foreach(page ${tovik_man_pages})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  if(TOVIK_GZIP)
    set(packed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${packed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND ${TOVIK_GZIP} -9nc ${source} > ${packed}
                       DEPENDS ${source}
                       COMMENT "Compressing the manual page ${page}")
    list(APPEND tovik_man_files ${packed})
  else()
    list(APPEND tovik_man_files ${source})
  endif()
endforeach()
add_custom_target(tovik_man_pages ALL DEPENDS ${tovik_man_files})
install(FILES ${tovik_man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- The Debian package ------------------------------------------------------
set(CPACK_PACKAGE_NAME tovik-installer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TOVIK installer developers")
set(CPACK_PACKAGE_CONTACT "TOVIK installer developers <installer@tovik.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installers for TOVIK gadgets and screen savers")
set(CPACK_PACKAGE_DESCRIPTION
    "tovik-mkinstaller makes a self-contained installer for an add-on of TOVIK,
the desktop-gadget host, and tovik-pack makes, lists, checks and unpacks the
add-ons' pack archives. The installer of a sample gadget is included.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tovik.example/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs go into the package stripped. The installer of the sample is
# not a target but a file (install(PROGRAMS)), which is never stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries' packages are found from the programs that link them
# (dpkg-shlibdeps, from dpkg-dev, which build-essential brings).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The GTK view is a module carried inside the installer programs, where
# dpkg-shlibdeps does not look: GTK, which brings the libraries under it, is
# named here, at least the version that the module was built with.
if(TOVIK_WITH_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgtk-3-0 (>= ${GTK3_VERSION})")
endif()
# Opening the host's download page goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_GENERATOR DEB)
include(CPack)
