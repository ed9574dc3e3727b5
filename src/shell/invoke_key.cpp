#include "shell/invoke_key.hpp"

#include <cstdlib>

#include "common/posix.hpp"

namespace orvi::shell {
std::string make_invoke_key() {
  auto key = posix::random_hex(32);
  if (!key) std::abort();  // no kernel randomness: no safe key can be made
  return *key;
}

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}
}  // namespace orvi::shell
