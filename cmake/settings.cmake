# The build settings: defaults in config/settings.json, each overridable at configure time
# with -DORVI_<NAME>=... or by the environment variable of the same name (which the
# interface build reads too, so one override reaches both halves).
file(READ ${PROJECT_SOURCE_DIR}/config/settings.json ORVI_SETTINGS_JSON)
foreach(pair
    "IDENTIFIER;identifier" "PRODUCT_NAME;productName" "VERSION;version"
    "DISCORD_APP_ID;discordAppId" "SERVER_URL;serverUrl" "DISCORD_WEB_HOST;discordWebHost"
    "DISCORD_CDN_HOST;discordCdnHost" "UPDATER_PUBKEY;updaterPubkey")
  list(GET pair 0 name)
  list(GET pair 1 key)
  string(JSON default GET "${ORVI_SETTINGS_JSON}" ${key})
  if(DEFINED ENV{ORVI_${name}})
    set(default "$ENV{ORVI_${name}}")
  endif()
  if(DEFINED ENV{ORVI_${name}} AND NOT "$ENV{ORVI_${name}}" STREQUAL "${ORVI_${name}}")
    set(ORVI_${name} "${default}" CACHE STRING "build setting ${key}" FORCE)
  else()
    set(ORVI_${name} "${default}" CACHE STRING "build setting ${key}")
  endif()
endforeach()

if(NOT ORVI_DISCORD_APP_ID MATCHES "^[0-9]+$")
  message(FATAL_ERROR "ORVI_DISCORD_APP_ID must be decimal digits")
endif()

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated/orvi)
configure_file(${PROJECT_SOURCE_DIR}/cmake/build_settings.hpp.in
               ${PROJECT_BINARY_DIR}/generated/orvi/build_settings.hpp @ONLY)
