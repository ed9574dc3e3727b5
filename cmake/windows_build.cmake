# What the Windows cross build takes from the Linux machine: nlohmann-json's headers (only
# those: the host's include folder would hide the mingw C headers) and GoogleTest built from
# Debian's sources with the cross compiler.
set(ORVI_BUILD_APP OFF CACHE BOOL "" FORCE)
set(ORVI_BUILD_BENCH OFF CACHE BOOL "" FORCE)
find_package(Threads REQUIRED)
# Every executable in one folder: the tests find their fixture programs beside themselves.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

set(ORVI_HOST_JSON_HEADERS /usr/include/nlohmann CACHE PATH "nlohmann-json headers of the build machine")
set(ORVI_THIRD_PARTY_INCLUDE ${PROJECT_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${ORVI_THIRD_PARTY_INCLUDE})
file(CREATE_LINK ${ORVI_HOST_JSON_HEADERS} ${ORVI_THIRD_PARTY_INCLUDE}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${ORVI_THIRD_PARTY_INCLUDE})

if(ORVI_BUILD_TESTS)
  enable_testing()
  set(ORVI_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # GoogleTest's own CMake defines the GTest::gtest and GTest::gtest_main targets.
  add_subdirectory(${ORVI_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
