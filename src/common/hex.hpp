#pragma once
#include <span>
#include <string>

namespace orvi {
// Bytes as lower-case hex, two characters each.
inline std::string hex_text(std::span<const unsigned char> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size());
  for (unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}
}  // namespace orvi
