#pragma once
#include <sodium.h>

#include <cstdlib>

namespace orvi::shell::services {
// libsodium must be initialised once before use; it is idempotent and thread-safe.
inline void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();  // no usable random source: nothing in here can work
}
}  // namespace orvi::shell::services
