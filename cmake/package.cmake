# Installing the program (GNUInstallDirs; DESTDIR is honoured by cmake --install) and packing
# it as a .deb with CPack. The identity comes from the build settings and config/app.json.
include(GNUInstallDirs)

file(READ ${PROJECT_SOURCE_DIR}/config/app.json ORVI_APP_JSON)
# The package's one-line summary and the menu's tooltip: short phrases, not the
# description sentence of config/app.json, and not the same words twice.
set(ORVI_SUMMARY "Design and broadcast your Discord presence")
set(ORVI_COMMENT "Keep presence profiles, preview them live and show one on Discord")
string(JSON ORVI_AUTHORS GET "${ORVI_APP_JSON}" package authors)
string(REGEX REPLACE "^https?://([^/:]+).*" "\\1" ORVI_SERVER_HOST "${ORVI_SERVER_URL}")
set(ORVI_MAINTAINER "${ORVI_AUTHORS} <packages@${ORVI_SERVER_HOST}>" CACHE STRING
    "Maintainer of the Debian package")
set(ORVI_RELEASE_DATE "2026-12-16" CACHE STRING "Date of this version's release (AppStream)")
set(ORVI_EXECUTABLE orvi-zovezoda)

set(ORVI_LINUX_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)
set(ORVI_GEN_DIR ${PROJECT_BINARY_DIR}/packaging)
configure_file(${ORVI_LINUX_DIR}/app.desktop.in ${ORVI_GEN_DIR}/${ORVI_IDENTIFIER}.desktop @ONLY)
configure_file(${ORVI_LINUX_DIR}/app.metainfo.xml.in
               ${ORVI_GEN_DIR}/${ORVI_IDENTIFIER}.metainfo.xml @ONLY)
configure_file(${ORVI_LINUX_DIR}/orvi-zovezoda.1.in ${ORVI_GEN_DIR}/orvi-zovezoda.1 @ONLY)
configure_file(${ORVI_LINUX_DIR}/changelog.in ${ORVI_GEN_DIR}/changelog @ONLY)

# Debian wants the changelog and manual page compressed reproducibly (no name or time stamp).
foreach(doc ${ORVI_GEN_DIR}/changelog ${ORVI_GEN_DIR}/orvi-zovezoda.1)
  get_filename_component(name ${doc} NAME)
  add_custom_command(
    OUTPUT ${ORVI_GEN_DIR}/${name}.gz
    COMMAND gzip -9nc ${doc} > ${ORVI_GEN_DIR}/${name}.gz
    DEPENDS ${doc}
    COMMENT "Compressing ${name}")
  list(APPEND ORVI_COMPRESSED_DOCS ${ORVI_GEN_DIR}/${name}.gz)
endforeach()
add_custom_target(orvi_package_docs ALL DEPENDS ${ORVI_COMPRESSED_DOCS})

install(TARGETS orvi-zovezoda RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${ORVI_GEN_DIR}/${ORVI_IDENTIFIER}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ORVI_GEN_DIR}/${ORVI_IDENTIFIER}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The icon theme's sizes (the ones the program embeds) and the drawing they come from.
foreach(size ${ORVI_ICON_SIZES})
  install(FILES ${PROJECT_SOURCE_DIR}/config/icons/hicolor/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${ORVI_IDENTIFIER}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/config/icons/app.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ORVI_IDENTIFIER}.svg)
install(FILES ${ORVI_LINUX_DIR}/copyright ${ORVI_GEN_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvi-zovezoda)
install(FILES ${ORVI_GEN_DIR}/orvi-zovezoda.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvi-zovezoda)
set(CPACK_PACKAGE_VERSION ${ORVI_VERSION})
set(CPACK_PACKAGE_VENDOR "${ORVI_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${ORVI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ORVI_SUMMARY}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/build)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVI_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVI_SERVER_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary on the first line and this, indented, below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Design the activity card under your Discord name: details and state lines,
images, link buttons, a timer and a party size. Keep many profiles, fill
texts with live variables, switch profiles by time of day or running
program, and broadcast one through the Discord client on this machine.")
include(CPack)
