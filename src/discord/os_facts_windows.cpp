/*
 * Answers the same queries on Windows: the process id from the system, and random bytes from
 * BCrypt's system-preferred generator.
 */
#include <windows.h>
// after windows.h, which defines its types
#include <bcrypt.h>
#include <fmt/format.h>

#include "discord/os_facts.hpp"

namespace orvi::discord {
std::uint32_t own_process_id() {
  return static_cast<std::uint32_t>(::GetCurrentProcessId());
}

expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
  const NTSTATUS status = ::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // A negative NTSTATUS marks failure; its value is shown as unsigned.
  if (status < 0) {
    return unexpected(
        fmt::format("BCryptGenRandom failed with status {}", static_cast<unsigned long>(status)));
  }
  return {};
}
}  // namespace orvi::discord
