# Installing the program (GNUInstallDirs; DESTDIR is honoured by cmake --install) and packing
# it as a .deb with CPack. The identity comes from the build settings and config/app.json.
include(GNUInstallDirs)

file(READ ${PROJECT_SOURCE_DIR}/config/app.json ORVI_APP_JSON)
string(JSON ORVI_DESCRIPTION GET "${ORVI_APP_JSON}" package description)
string(REPLACE "{productName}" "${ORVI_PRODUCT_NAME}" ORVI_DESCRIPTION "${ORVI_DESCRIPTION}")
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
foreach(pair "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/config/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${ORVI_IDENTIFIER}.png)
endforeach()
install(FILES ${ORVI_LINUX_DIR}/copyright ${ORVI_GEN_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvi-zovezoda)
install(FILES ${ORVI_GEN_DIR}/orvi-zovezoda.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvi-zovezoda)
set(CPACK_PACKAGE_VERSION ${ORVI_VERSION})
set(CPACK_PACKAGE_VENDOR "${ORVI_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${ORVI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ORVI_DESCRIPTION}")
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
