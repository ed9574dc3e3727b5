/*
 * Times one TCP connect on POSIX: the host is resolved under a three-second deadline that the
 * connect shares, then a non-blocking connect is waited for and the socket closed before the timer
 * stops.
 */
#include "system/ping.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "system/ping_lookup.hpp"

namespace orvi::system {
namespace {
using Clock = PingClock;

timespec monotonic_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// Toggles only O_NONBLOCK, keeping the other status flags; false when either fcntl call fails.
bool set_blocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return fcntl(fd, F_SETFL, flags) == 0;
}

// Waits for a connect under way until the deadline; true when it completed without a
// pending error.
bool connect_completed(int fd, Clock::time_point deadline, const posix::MonotonicClock& clock) {
  if (posix::wait_until(fd, POLLOUT, deadline, clock) != posix::Wait::ready) return false;
  // Linux reports a failed connect as writable too, so the pending error decides either way.
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
  return error == 0;
}
}  // namespace

std::optional<uint64_t> ping_ms(const std::string& host, const std::string& port,
                                const Resolver& resolve, const posix::MonotonicClock& clock) {
  const auto deadline = clock.now() + kPingLimit;
  auto found = resolve_first(host, port, resolve, deadline, clock);
  if (!found) return std::nullopt;
  const PingAddress& target = *found;

  // The timer starts before the socket is created and stops after it is closed, so both count in
  // the result.
  const timespec start = monotonic_now();
  int fd = socket(target.family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return std::nullopt;
  bool open = false;
  // Non-blocking so connect returns at once; blocking mode is restored before the bounded wait,
  // and failing either switch gives no result.
  if (set_blocking(fd, false)) {
    const int outcome =
        connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length);
    // errno is saved at once, before the next fcntl call can overwrite it.
    const int connect_error = outcome == 0 ? 0 : errno;
    if (set_blocking(fd, true)) {
      // Any connect error other than one still in progress leaves open false.
      if (outcome == 0) {
        open = true;
      } else if (connect_error == EINPROGRESS || connect_error == EAGAIN) {
        open = connect_completed(fd, deadline, clock);
      }
    }
  }
  close(fd);
  if (!open) return std::nullopt;
  return elapsed_ms(start, monotonic_now());
}
}  // namespace orvi::system
