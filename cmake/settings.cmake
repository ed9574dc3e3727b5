# The settings the program is built with. Override any of them at configure time,
# e.g. cmake --preset release -DORVI_DISCORD_APP_ID=123456789012345678
set(ORVI_APP_IDENTIFIER "com.orvi.zovezoda" CACHE STRING "Application identifier (reverse-domain)")
set(ORVI_PRODUCT_NAME "Orvi Zovezoda" CACHE STRING "Product name")
set(ORVI_VERSION "1.0.1" CACHE STRING "Program version")
set(ORVI_DISCORD_APP_ID "1316504418738716732" CACHE STRING "Discord application id (decimal digits)")
set(ORVI_SERVER_URL "https://orvi.app" CACHE STRING "The maker's server (update manifest, template art)")
set(ORVI_DISCORD_WEB_HOST "discord.com" CACHE STRING "Discord's web host")
set(ORVI_DISCORD_CDN_HOST "cdn.discordapp.com" CACHE STRING "Discord's CDN host")
set(ORVI_UPDATER_PUBKEY "" CACHE STRING "Updater public key: base64 of a minisign .pub file")

if(NOT ORVI_DISCORD_APP_ID MATCHES "^[0-9]+$")
  message(FATAL_ERROR "ORVI_DISCORD_APP_ID must be decimal digits")
endif()

file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated/orvi)
configure_file(${PROJECT_SOURCE_DIR}/cmake/build_settings.hpp.in
               ${PROJECT_BINARY_DIR}/generated/orvi/build_settings.hpp @ONLY)
