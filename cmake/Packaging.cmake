# What `cmake --install` puts beside the executables, and the Debian package made of it.
include(GNUInstallDirs)

install(FILES share/vorlanex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES share/vorlanex.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES share/vorlanex-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME vorlanex.xml)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/screenshots DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlanex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copies the rows of chosen tables from one database into another")
set(CPACK_PACKAGE_DESCRIPTION
    "Vorlanex connects a source database, lets you tick tables and fields, blank or replace
values and order the tables, and copies the rows into an SQL script file or straight into a
target database. Selections are kept as templates; vorlanex-cli runs them without a window.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Vorlanex developers <${VORLANEX_CONTACT}>")
if(VORLANEX_CONTACT STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Vorlanex developers")
endif()
# The libraries the executables link come from dpkg-shlibdeps; these are what they load at run
# time: the ODBC driver manager and its tools, the SQLite driver of the embedded default, and
# Qt's platform plugins, without which no window opens.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc, libsqliteodbc, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-postgresql, odbc-mariadb, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tdsodbc")
include(CPack)
