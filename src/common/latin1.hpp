#pragma once
#include <string>
#include <string_view>

namespace orvi {
// Latin-1 bytes (HTTP header bytes, X11 STRING properties) as UTF-8: each byte is its own
// code point, so the result is always valid UTF-8.
inline std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
}  // namespace orvi
