/*
 * Lower-cases UTF-8 text with ICU's full mapping in the root locale, going through a UnicodeString
 * and back to UTF-8.
 */
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "system/lower_case.hpp"

namespace orvi::system {
std::string full_lower_case(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}
}  // namespace orvi::system
