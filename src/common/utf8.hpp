#pragma once
#include <cstddef>
#include <string_view>

namespace orvi {
// One step of a UTF-8 reader at `at`: a whole code point, or the longest start of a
// sequence that could still have become one (the part a decoder replaces with one U+FFFD).
// No overlongs, surrogates or values past U+10FFFF count as whole.
struct Utf8Step {
  std::size_t length = 0;
  bool well_formed = false;
  bool cut_by_end = false;  // ill-formed only because the text ended
};

inline Utf8Step utf8_step(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(at);
  if (c < 0x80) return {1, true, false};
  std::size_t width;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    width = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    width = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    width = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false, false};
  }
  for (std::size_t k = 1; k < width; ++k) {
    if (at + k >= text.size()) return {k, false, true};
    const unsigned char b = byte(at + k);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return {k, false, false};
  }
  return {width, true, false};
}
}  // namespace orvi
