/*
 * Thin wrappers over POSIX calls that report failure through `expected`, not exceptions. They
 * cover file-descriptor ownership, bounded reads and complete writes, errno messages,
 * deadline-based polling on a monotonic clock, and bytes from getrandom. Reads, writes and
 * getrandom go through retry_eintr. Any partial result is dropped when an error occurs.
 */
#include "common/posix.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/hex.hpp"

namespace orvi::posix {
int UniqueFd::reset(int fd) {
  // Closes the descriptor held before, if any, and returns close's result, or 0 when none was
  // held.
  const int rc = fd_ >= 0 ? ::close(fd_) : 0;
  fd_ = fd;
  return rc;
}

expected<std::string, int> read_up_to(int fd, std::size_t limit) {
  std::string out;
  char buf[4096];
  while (out.size() < limit) {
    const ssize_t n =
        retry_eintr([&] { return ::read(fd, buf, std::min(sizeof buf, limit - out.size())); });
    if (n < 0) return unexpected(errno);
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

expected<void, int> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = retry_eintr([&] { return ::write(fd, data.data(), data.size()); });
    if (n < 0) return unexpected(errno);
    // Short writes are continued from where they stopped. Empty data succeeds without any write
    // call.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string errno_text(int error) {
  return std::system_category().message(error);
}

std::string path_error(std::string_view what, std::string_view path, int error) {
  return std::string(what) + " " + std::string(path) + ": " + errno_text(error);
}

int MonotonicClock::poll_for(int fd, short events, std::chrono::milliseconds limit) const {
  pollfd p{fd, events, 0};
  // poll takes an int, so the wait is clamped to between 0 and 2^30 ms. A negative limit means an
  // immediate check.
  return ::poll(&p, 1, static_cast<int>(std::clamp<long long>(limit.count(), 0, 1 << 30)));
}

const MonotonicClock& monotonic_clock() {
  // One shared clock, created on the first call.
  static const MonotonicClock clock;
  return clock;
}

Wait wait_until(int fd, short events, MonotonicClock::time_point deadline,
                const MonotonicClock& clock) {
  for (;;) {
    // Rounding up means a remainder under a millisecond still waits 1 ms instead of timing out
    // early. A deadline already past returns timed_out without polling.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now());
    if (left.count() <= 0) return Wait::timed_out;
    const int rc = clock.poll_for(fd, events, left);
    if (rc > 0) return Wait::ready;
    // A poll timeout (0) or EINTR loops back, and the time left is computed again.
    if (rc < 0 && errno != EINTR) return Wait::failed;
  }
}

expected<void, std::string> random_bytes(std::span<unsigned char> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n =
        retry_eintr([&] { return ::getrandom(out.data() + got, out.size() - got, 0); });
    if (n < 0) return unexpected(errno_text());
    got += static_cast<std::size_t>(n);
  }
  return {};
}

expected<std::string, std::string> random_hex(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  if (auto filled = random_bytes(bytes); !filled) return unexpected(filled.error());
  // count bytes give 2 × count hex characters, and a count of 0 gives an empty string.
  return hex_text(bytes);
}
}  // namespace orvi::posix
