#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace orvi::system {
// Whole milliseconds from `start` to `end`, rounded down.
uint64_t elapsed_ms(const timespec& start, const timespec& end);

// Time to open (and close) one TCP connection to the first address `host` resolves to, or
// nothing when that fails or takes longer than three seconds.
std::optional<uint64_t> ping_ms(const std::string& host, const std::string& port);
}  // namespace orvi::system
