#pragma once
// Stream sockets, written once for every room: the connect, and sends and receives that
// end at a deadline on the monotonic clock. Linux (and other POSIX) builds only.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/posix.hpp"

namespace orvi::posix {
// When a send or receive gives up; none waits as long as it takes.
using Deadline = std::optional<MonotonicClock::time_point>;

// Why a send or receive stopped short.
struct IoFailure {
  enum class Kind {
    timed_out,  // the deadline passed first
    closed,     // receive: end of data or a peer that hung up; send: nothing was taken
    failed,     // the call's error, in `error`
  };
  Kind kind;
  int error = 0;
};

// A new stream socket of `address`'s family, close-on-exec and non-blocking, connected to
// it. A connect under way is waited for until `deadline` on `clock` (ETIMEDOUT then); any
// other failure is its errno.
expected<UniqueFd, int> connect_stream(const sockaddr* address, socklen_t length,
                                       MonotonicClock::time_point deadline,
                                       const MonotonicClock& clock = monotonic_clock());
// The Unix stream socket at `path`, without waiting: a listener whose backlog is full
// counts as not there (EAGAIN), so a stuck peer cannot hold the caller. ENAMETOOLONG for a
// path longer than a socket address holds.
expected<UniqueFd, int> connect_unix(std::string_view path);

// Sends every byte of `parts`, in order, as one vectored send repeated until all are out;
// a peer that hung up fails the send (EPIPE) instead of ending the process. What was sent
// when a failure or the deadline comes stays sent.
expected<void, IoFailure> send_all(int fd, std::span<const std::span<const std::uint8_t>> parts,
                                   Deadline deadline);
expected<void, IoFailure> send_all(int fd, std::string_view data, Deadline deadline);
// Receives at least one byte and at most `out.size()`; how many.
expected<std::size_t, IoFailure> receive_some(int fd, std::span<std::uint8_t> out,
                                              Deadline deadline);
// Fills `out` completely.
expected<void, IoFailure> receive_exact(int fd, std::span<std::uint8_t> out, Deadline deadline);
}  // namespace orvi::posix
