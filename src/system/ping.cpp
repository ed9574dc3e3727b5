#include "system/ping.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

bool set_blocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return fcntl(fd, F_SETFL, flags) == 0;
}

// Waits for a connect under way until the deadline; true when it completed without a
// pending error.
bool connect_completed(int fd, Clock::time_point deadline) {
  if (fd >= FD_SETSIZE) return false;  // fd_set can't hold it
  int ready = 0;
  fd_set writable, failed;
  for (;;) {
    const auto left =
        std::max(std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()),
                 std::chrono::microseconds(0));
    timeval wait{static_cast<time_t>(left.count() / 1'000'000),
                 static_cast<suseconds_t>(left.count() % 1'000'000)};
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(fd, &writable);
    FD_SET(fd, &failed);
    ready = select(fd + 1, nullptr, &writable, &failed, &wait);
    if (ready < 0 && errno == EINTR) continue;
    break;
  }
  if (ready <= 0) return false;  // time-out or select failure
  // Linux reports a failed connect as writable too, so the pending error decides either way.
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
  return error == 0;
}
}  // namespace

std::optional<uint64_t> ping_ms(const std::string& host, const std::string& port,
                                const Resolver& resolve) {
  const auto deadline = Clock::now() + kPingLimit;
  auto found = resolve_first(host, port, resolve, deadline);
  if (!found) return std::nullopt;
  const PingAddress& target = *found;

  const timespec start = monotonic_now();
  int fd = socket(target.family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return std::nullopt;
  bool open = false;
  if (set_blocking(fd, false)) {
    const int outcome =
        connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length);
    const int connect_error = outcome == 0 ? 0 : errno;
    if (set_blocking(fd, true)) {
      if (outcome == 0) {
        open = true;
      } else if (connect_error == EINPROGRESS || connect_error == EAGAIN) {
        open = connect_completed(fd, deadline);
      }
    }
  }
  close(fd);
  if (!open) return std::nullopt;
  return elapsed_ms(start, monotonic_now());
}
}  // namespace orvi::system
