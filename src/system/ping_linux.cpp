/*
 * Times one TCP connect to the first resolved address, the look-up and connect sharing one
 * deadline, measured wholly on the injected clock so tests control elapsed time.
 */
#include <netdb.h>

#include <chrono>

#include "common/posix_socket.hpp"
#include "system/ping.hpp"
#include "system/ping_lookup.hpp"

namespace orvi::system {
std::optional<uint64_t> ping_ms(const std::string& host, const std::string& port,
                                const Resolver& resolve, const posix::MonotonicClock& clock) {
  const auto deadline = clock.now() + kPingLimit;
  auto found = resolve_first(host, port, resolve, deadline, clock);
  if (!found) return std::nullopt;
  const PingAddress& target = *found;

  const auto start = clock.now();
  auto connected = posix::connect_stream(reinterpret_cast<const sockaddr*>(&target.address),
                                         target.length, deadline, clock);
  if (!connected) return std::nullopt;
  // Closing before the clock is read again puts the close inside the measured time.
  connected->reset();  // the interval ends once the socket is closed
  const auto took = std::chrono::floor<std::chrono::milliseconds>(clock.now() - start);
  // A clock going backwards gives 0 instead of wrapping; floor rounds down, so 2.9 ms reads as 2.
  return took.count() < 0 ? 0 : static_cast<uint64_t>(took.count());
}
}  // namespace orvi::system
