# {fmt}: Debian's compiled library. A cross build finds no library for its target, so it
# compiles the same headers in header-only mode (copied out of /usr/include, which a cross
# compiler must not search as a whole).
find_package(fmt 9 CONFIG QUIET)
add_library(orvi_fmt INTERFACE)
if(fmt_FOUND)
  target_link_libraries(orvi_fmt INTERFACE fmt::fmt)
else()
  find_path(ORVI_FMT_HEADERS fmt/format.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ORVI_FMT_HEADERS)
    message(FATAL_ERROR "{fmt} not found: install libfmt-dev")
  endif()
  file(COPY ${ORVI_FMT_HEADERS}/fmt DESTINATION ${PROJECT_BINARY_DIR}/fmt-headers)
  target_include_directories(orvi_fmt SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/fmt-headers)
  target_compile_definitions(orvi_fmt INTERFACE FMT_HEADER_ONLY)
endif()
