# The desktop program: start-up, set-up hook and tray, window behaviour, and the interface
# files from dist/ embedded (Brotli) at build time. Included from src/lib/CMakeLists.txt.
# The folder is the configuration's build.frontendDist, relative to config/.
file(READ ${PROJECT_SOURCE_DIR}/config/app.json ORVI_APP_JSON)
string(JSON ORVI_FRONTEND_DIST GET "${ORVI_APP_JSON}" build frontendDist)
get_filename_component(ORVI_DIST_DIR ${PROJECT_SOURCE_DIR}/config/${ORVI_FRONTEND_DIST} ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/config/app.json)
file(GLOB_RECURSE ORVI_DIST_FILES CONFIGURE_DEPENDS ${ORVI_DIST_DIR}/*)
if(NOT EXISTS ${ORVI_DIST_DIR}/index.html)
  message(WARNING "dist/index.html is missing: build the interface first (cd ui && npm run build)")
endif()
orvi_embed_files(assets ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp
  "Embedding the interface from dist/"
  INPUTS ${ORVI_DIST_DIR} DEPENDS ${ORVI_DIST_FILES})

add_library(orvi_app STATIC
  run.cpp
  setup_app.cpp
  window_behaviour.cpp
)
orvi_target_defaults(orvi_app)
target_link_libraries(orvi_app PUBLIC orvi_command_table orvi_shell orvi_services_app)

# The generated table alone, so tests can link the program's parts with their own assets.
add_library(orvi_embedded_assets STATIC ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp)
target_include_directories(orvi_embedded_assets PRIVATE ${PROJECT_SOURCE_DIR}/src)

add_executable(orvi-zovezoda ${PROJECT_SOURCE_DIR}/src/main.cpp)
orvi_target_defaults(orvi-zovezoda)
target_link_libraries(orvi-zovezoda PRIVATE orvi_app orvi_embedded_assets)
set_target_properties(orvi-zovezoda PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
