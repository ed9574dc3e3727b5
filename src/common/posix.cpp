#include "common/posix.hpp"

#include <sys/random.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/hex.hpp"

namespace orvi::posix {
std::string errno_text(int error) {
  return std::system_category().message(error);
}

std::string path_error(std::string_view what, std::string_view path, int error) {
  return std::string(what) + " " + std::string(path) + ": " + errno_text(error);
}

int MonotonicClock::poll_for(int fd, short events, std::chrono::milliseconds limit) const {
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, static_cast<int>(std::clamp<long long>(limit.count(), 0, 1 << 30)));
}

const MonotonicClock& monotonic_clock() {
  static const MonotonicClock clock;
  return clock;
}

Wait wait_until(int fd, short events, MonotonicClock::time_point deadline,
                const MonotonicClock& clock) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.now());
    if (left.count() <= 0) return Wait::timed_out;
    const int rc = clock.poll_for(fd, events, left);
    if (rc > 0) return Wait::ready;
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
  return hex_text(bytes);
}
}  // namespace orvi::posix
