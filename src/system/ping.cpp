#include "system/ping.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace orvi::system {
namespace {
constexpr timeval kConnectLimit{3, 0};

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

// Waits for a connect under way; true when it completed without a pending error.
bool connect_completed(int fd) {
  if (fd >= FD_SETSIZE) return false;  // fd_set can't hold it
  const timespec start = monotonic_now();
  const uint64_t limit_ms = kConnectLimit.tv_sec * 1000 + kConnectLimit.tv_usec / 1000;
  int ready = 0;
  fd_set writable, failed;
  for (;;) {
    const uint64_t spent = elapsed_ms(start, monotonic_now());
    const uint64_t left = spent < limit_ms ? limit_ms - spent : 0;
    timeval wait{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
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

uint64_t elapsed_ms(const timespec& start, const timespec& end) {
  int64_t seconds = end.tv_sec - start.tv_sec;
  int64_t nanos = end.tv_nsec - start.tv_nsec;
  if (nanos < 0) {
    --seconds;
    nanos += 1'000'000'000;
  }
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * 1000 + static_cast<uint64_t>(nanos) / 1'000'000;
}

std::optional<uint64_t> ping_ms(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return std::nullopt;
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
  const addrinfo& target = *found;  // only the first address is tried

  const timespec start = monotonic_now();
  int fd = socket(target.ai_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return std::nullopt;
  bool open = false;
  if (set_blocking(fd, false)) {
    const int outcome = connect(fd, target.ai_addr, target.ai_addrlen);
    const int connect_error = outcome == 0 ? 0 : errno;
    if (set_blocking(fd, true)) {
      if (outcome == 0) {
        open = true;
      } else if (connect_error == EINPROGRESS || connect_error == EAGAIN) {
        open = connect_completed(fd);
      }
    }
  }
  close(fd);
  if (!open) return std::nullopt;
  return elapsed_ms(start, monotonic_now());
}
}  // namespace orvi::system
