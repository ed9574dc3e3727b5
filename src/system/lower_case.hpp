#pragma once
#include <string>
#include <string_view>

namespace orvi::system {
// The platform's full Unicode lower-case mapping of UTF-8 text in the root locale, final
// sigma and the one-to-many mappings included (ICU on Linux, LCMapStringEx on Windows).
std::string full_lower_case(std::string_view text);
}  // namespace orvi::system
