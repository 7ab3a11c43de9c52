# The manual pages: written in roff under docs/man, the version filled in and compressed by the
# build, installed in section 1.
include(GNUInstallDirs)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(VORLANEX_MAN_PAGES vorlanex.1 vorlanex-cli.1)
set(VORLANEX_MAN_OUTPUTS)
foreach(page ${VORLANEX_MAN_PAGES})
  set(VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page} ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_BINARY_DIR}/man/${page} > ${PROJECT_BINARY_DIR}/man/${page}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page} ${PROJECT_SOURCE_DIR}/docs/man/${page}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND VORLANEX_MAN_OUTPUTS ${PROJECT_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(vorlanex-man-pages ALL DEPENDS ${VORLANEX_MAN_OUTPUTS})
install(FILES ${VORLANEX_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
