#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "system/ping.hpp"

namespace orvi::system {
using PingClock = std::chrono::steady_clock;
// The look-up and the connect share it.
constexpr std::chrono::milliseconds kPingLimit{3000};

struct PingAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = 0;
};

// The first address `host` resolves to, or nothing when the look-up fails or is still
// running at the deadline. The look-up runs on a thread of its own, so the wait is bounded
// whatever the name server does.
#ifdef _WIN32
std::optional<PingAddress> resolve_first(const std::string& host, const std::string& port,
                                         const Resolver& resolve, PingClock::time_point deadline);
#else
std::optional<PingAddress> resolve_first(const std::string& host, const std::string& port,
                                         const Resolver& resolve, PingClock::time_point deadline,
                                         const posix::MonotonicClock& clock);
#endif
}  // namespace orvi::system
