# What `cmake --install` puts beside the executables, and the Debian package made of it.
include(GNUInstallDirs)

install(FILES share/vorlanex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES share/vorlanex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES share/vorlanex-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME vorlanex.xml)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/screenshots DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Where the package's maintainer is reached, and where the project's pages (with the README's
# screenshots under /screenshots) are served, for the package and the software centre.
set(VORLANEX_MAINTAINER_EMAIL "devel@vorlanex.org" CACHE STRING
    "Maintainer address of the Debian package, its changelog and copyright file")
set(VORLANEX_HOMEPAGE "https://vorlanex.org" CACHE STRING
    "The project's pages, with the screenshots under /screenshots")

# The software centre's description (AppStream), named after the component it describes.
configure_file(share/org.vorlanex.Vorlanex.metainfo.xml
               ${PROJECT_BINARY_DIR}/share/org.vorlanex.Vorlanex.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/share/org.vorlanex.Vorlanex.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The machine-readable copyright file and the changelog, as Debian keeps them in the doc folder.
set(VORLANEX_CONTACT_ADDRESS ${VORLANEX_MAINTAINER_EMAIL})
configure_file(share/copyright ${PROJECT_BINARY_DIR}/share/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/share/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(share/changelog ${PROJECT_BINARY_DIR}/share/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/share/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_BINARY_DIR}/share/changelog > ${PROJECT_BINARY_DIR}/share/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/share/changelog
  COMMENT "Compressing the changelog")
add_custom_target(vorlanex-changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/share/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/share/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlanex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copies the rows of chosen tables from one database into another")
# Debian's lines of a description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Vorlanex connects a source database, lets you tick tables and fields,
blank or replace values and order the tables, and copies the rows into
an SQL script file or straight into a target database. Selections are
kept as templates; vorlanex-cli runs them without a window.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Vorlanex developers <${VORLANEX_MAINTAINER_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VORLANEX_HOMEPAGE})
# Debian ships programs stripped, their symbols in separate packages.
set(CPACK_STRIP_FILES ON)
# The libraries the executables link come from dpkg-shlibdeps; these are what they load at run
# time: the ODBC driver manager and its tools, the SQLite driver of the embedded default, and
# Qt's platform plugins, without which no window opens.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc, libsqliteodbc, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-postgresql, odbc-mariadb, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tdsodbc")
include(CPack)
