#pragma once
// The few POSIX habits every room needs, written once: retrying a call a signal
// interrupted, owning a descriptor, reading and writing a file whole, waiting on a
// descriptor until a deadline on the monotonic clock, the text of an errno, and random
// bytes as hex. Sockets are in posix_socket.hpp. Linux (and other POSIX) builds only.
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/expected.hpp"

namespace orvi::posix {
// Calls `call` again for as long as it fails with EINTR; its last result.
template <class Call>
auto retry_eintr(Call&& call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// A descriptor and the duty to close it: closed once, when its owner goes or is reset.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (if any) and holds `fd` instead; close's result.
  int reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Up to `limit` bytes from `fd`, up to its end (a file, a pipe); the errno of a failed read.
expected<std::string, int> read_up_to(int fd, std::size_t limit);
// All of `data` to `fd` (a file); the errno of a failed write.
expected<void, int> write_all(int fd, std::string_view data);

// The text of an errno value, as strerror gives it ("Connection refused").
std::string errno_text(int error = errno);
// "<what> <path>: <errno text>", as in "cannot open /run/x: Permission denied".
std::string path_error(std::string_view what, std::string_view path, int error = errno);

// The monotonic clock and the wait on it. Tests replace both, so that a limit of seconds is
// checked in no time.
class MonotonicClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~MonotonicClock() = default;
  virtual time_point now() const { return std::chrono::steady_clock::now(); }
  // poll(2) on one descriptor for at most `limit`: >0 ready, 0 time-out, <0 failure (errno).
  virtual int poll_for(int fd, short events, std::chrono::milliseconds limit) const;
};
const MonotonicClock& monotonic_clock();

enum class Wait { ready, timed_out, failed };
// Waits until `fd` has one of `events` or `deadline` passes on `clock`; an interrupted wait
// goes on for the time that is left. `failed` leaves errno set.
Wait wait_until(int fd, short events, MonotonicClock::time_point deadline,
                const MonotonicClock& clock = monotonic_clock());

// Fills `out` from the kernel's random source.
expected<void, std::string> random_bytes(std::span<unsigned char> out);
// `count` random bytes as lower-case hex (2 * count characters).
expected<std::string, std::string> random_hex(std::size_t count);
}  // namespace orvi::posix
