#pragma once
#include <cstdint>
#include <span>

#include "shell/app_context.hpp"

// The texts of config/app.json and config/capabilities/main.json, the 32x32 window icon and
// the icon theme's PNG files, embedded at build time (checked there to be JSON objects and
// square PNG images).
namespace orvi::shell::config_data {
extern const char* const kAppJson;
extern const char* const kGrantsJson;
extern const std::span<const std::uint8_t> kIconRgba;
extern const std::span<const IconFile> kIconFiles;
}  // namespace orvi::shell::config_data
