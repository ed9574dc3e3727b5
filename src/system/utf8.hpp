#pragma once
#include <string>
#include <string_view>

namespace orvi::system {
// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);
// `text` with every ill-formed sequence replaced by U+FFFD, so it can go into a JSON string.
std::string to_valid_utf8(std::string_view text);
// Equality after folding A-Z to a-z only; other bytes compare as they are.
bool ascii_iequals(std::string_view a, std::string_view b);
}  // namespace orvi::system
