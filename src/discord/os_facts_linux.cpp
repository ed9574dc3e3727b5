/*
 * Answers the process-id and random-byte queries on Linux by passing them straight to getpid and
 * the posix random helper.
 */
#include <unistd.h>

#include "common/posix.hpp"
#include "discord/os_facts.hpp"

namespace orvi::discord {
std::uint32_t own_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
  return posix::random_bytes(out);
}
}  // namespace orvi::discord
