/*
 * Wraps libsodium's base64 routines in the original, padded alphabet, making sure libsodium is
 * initialised before each use.
 */
#include "shell/services/base64.hpp"

#include <sodium.h>

#include "shell/services/sodium_init.hpp"

namespace orvi::shell::services {
std::string base64_encode(std::span<const std::uint8_t> bytes) {
  ensure_sodium();
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL sodium counts in the length
  return out;
}

expected<std::string, std::string> base64_decode(std::string_view text) {
  ensure_sodium();
  // Every 4 characters decode to at most 3 bytes, and the extra 3 cover a trailing partial group.
  // length gives the real size afterwards.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Requiring end to reach the text's end rejects input where decoding stopped early at a stray
  // character without failing.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return unexpected(std::string("not valid base64"));
  }
  out.resize(length);
  return out;
}
}  // namespace orvi::shell::services
