#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/expected.hpp"

namespace orvi::shell::services {
// Standard base64 with padding (what minisign files and the bridge's bodies use).
std::string base64_encode(std::span<const std::uint8_t> bytes);
inline std::string base64_encode(std::string_view bytes) {
  return base64_encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}
// Decodes, ignoring line breaks and blanks; any other stray character is an error.
expected<std::string, std::string> base64_decode(std::string_view text);
}  // namespace orvi::shell::services
