#include <windows.h>

#include "common/win32_text.hpp"
#include "system/lower_case.hpp"

namespace orvi::system {
namespace {
constexpr wchar_t kCapitalIWithDot = 0x0130;
constexpr wchar_t kCapitalSigma = 0x03A3;
constexpr wchar_t kFinalSigma = 0x03C2;

// Letters with a case, in the platform's character types.
bool is_cased(wchar_t c) {
  WORD type = 0;
  return ::GetStringTypeW(CT_CTYPE1, &c, 1, &type) && (type & (C1_UPPER | C1_LOWER)) != 0;
}

// What the final-sigma rule looks through: marks, modifier letters and symbols, format
// characters and the apostrophes and stops that may sit inside a word.
bool is_case_ignorable(wchar_t c) {
  switch (c) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x005E:
    case 0x0060:
    case 0x00A8:
    case 0x00AD:
    case 0x00AF:
    case 0x00B4:
    case 0x00B7:
    case 0x00B8:
    case 0x0387:
    case 0x055F:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFEFF:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
      return true;
    default:
      break;
  }
  if ((c >= 0x02B0 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) ||
      (c >= 0x2060 && c <= 0x2064)) {
    return true;
  }
  WORD type = 0;
  return ::GetStringTypeW(CT_CTYPE3, &c, 1, &type) && (type & (C3_NONSPACING | C3_DIACRITIC)) != 0;
}

// A capital sigma ends a word when a cased letter comes before it and none after it, looking
// past case-ignorable characters on both sides.
bool ends_word(std::wstring_view text, size_t at) {
  size_t before = at;
  while (before > 0 && is_case_ignorable(text[before - 1])) --before;
  if (before == 0 || !is_cased(text[before - 1])) return false;
  size_t after = at + 1;
  while (after < text.size() && is_case_ignorable(text[after])) ++after;
  return after == text.size() || !is_cased(text[after]);
}
}  // namespace

// LCMapStringEx maps one UTF-16 unit to one; the two rules of the full mapping that change
// a length or look at the context are applied around it.
std::string full_lower_case(std::string_view text) {
  const std::wstring wide = win32::wide_from_utf8(text);
  if (wide.empty()) return std::string(text);
  std::wstring mapped(wide.size(), L'\0');
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING,
                                wide.data(), static_cast<int>(wide.size()), mapped.data(),
                                static_cast<int>(mapped.size()), nullptr, nullptr, 0);
  if (n != static_cast<int>(wide.size())) mapped = wide;
  std::wstring out;
  out.reserve(wide.size() + 4);
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == kCapitalIWithDot) {
      out += L"i\u0307";
    } else if (wide[i] == kCapitalSigma && ends_word(wide, i)) {
      out += kFinalSigma;
    } else {
      out += mapped[i];
    }
  }
  return win32::utf8_from_wide(out).value_or(std::string(text));
}
}  // namespace orvi::system
