#pragma once
#include <cstdint>
#include <span>

// The texts of config/app.json and config/capabilities/main.json and the 32x32 window icon,
// embedded at build time (checked there to be JSON objects).
namespace orvi::shell::config_data {
extern const char* const kAppJson;
extern const char* const kGrantsJson;
extern const std::span<const std::uint8_t> kIconRgba;
}  // namespace orvi::shell::config_data
