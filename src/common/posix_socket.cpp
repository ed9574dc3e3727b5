/*
 * Connects non-blocking stream sockets and moves bytes over them, with every wait done in poll so
 * that an optional deadline on the monotonic clock bounds it. connect_stream starts the connect,
 * waits for the socket to become writable, then reads its pending error. send_all and receive_some
 * first wait for readiness through wait_ready, then make one call with MSG_DONTWAIT, and go back
 * to waiting whenever that call would block. receive_exact repeats receive_some under one absolute
 * deadline, so the whole fill is bounded, not each piece.
 */
#include "common/posix_socket.hpp"

#include <poll.h>
#include <sys/un.h>

#include <cstring>
#include <vector>

namespace orvi::posix {
namespace {
// Waits until `fd` is ready for `events`; without a deadline for as long as it takes.
expected<void, IoFailure> wait_ready(int fd, short events, Deadline deadline) {
  Wait wait = Wait::ready;
  if (deadline) {
    wait = wait_until(fd, events, *deadline);
  } else {
    // A limit of -1 makes poll wait without end; an interrupted poll is simply started again,
    // since there is no remaining time to work out.
    pollfd p{fd, events, 0};
    if (retry_eintr([&] { return ::poll(&p, 1, -1); }) < 0) wait = Wait::failed;
  }
  switch (wait) {
    case Wait::ready:
      return {};
    case Wait::timed_out:
      return unexpected(IoFailure{IoFailure::Kind::timed_out});
    case Wait::failed:
      break;
  }
  // Reached only from the failed case, with errno still as the failed wait left it.
  return unexpected(IoFailure{IoFailure::Kind::failed, errno});
}

// Both values are checked because POSIX lets them differ.
bool would_block() {
  return errno == EAGAIN || errno == EWOULDBLOCK;
}
}  // namespace

expected<UniqueFd, int> connect_stream(const sockaddr* address, socklen_t length,
                                       MonotonicClock::time_point deadline,
                                       const MonotonicClock& clock) {
  // Non-blocking, so connect returns at once with EINPROGRESS instead of holding the caller past
  // the deadline.
  UniqueFd fd(::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return unexpected(errno);
  if (::connect(fd.get(), address, length) == 0) return fd;
  // An interrupted connect goes on by itself, so EINTR is waited for the same way as EINPROGRESS.
  if (errno != EINPROGRESS && errno != EINTR) return unexpected(errno);
  switch (wait_until(fd.get(), POLLOUT, deadline, clock)) {
    case Wait::ready:
      break;
    case Wait::timed_out:
      return unexpected(ETIMEDOUT);
    case Wait::failed:
      return unexpected(errno);
  }
  // A failed connect is reported as writable too, so the pending error decides either way.
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return unexpected(errno);
  if (error != 0) return unexpected(error);
  return fd;
}

expected<UniqueFd, int> connect_unix(std::string_view path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= keeps at least one zero byte of the value-initialised sun_path after the copy, as the
  // path's terminator.
  if (path.size() >= sizeof address.sun_path) return unexpected(ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());
  // A Unix connect never stays under way: it is done, refused or would block at once.
  return connect_stream(reinterpret_cast<const sockaddr*>(&address), sizeof address,
                        monotonic_clock().now());
}

expected<void, IoFailure> send_all(int fd, std::span<const std::span<const std::uint8_t>> parts,
                                   Deadline deadline) {
  // Empty parts are dropped, so input that is all empty leaves iov empty and returns at once, with
  // no wait and no send.
  std::vector<iovec> iov;
  for (auto part : parts) {
    if (!part.empty()) iov.push_back({const_cast<std::uint8_t*>(part.data()), part.size()});
  }
  std::size_t first = 0;
  while (first < iov.size()) {
    if (auto ready = wait_ready(fd, POLLOUT, deadline); !ready) return ready;
    msghdr message{};
    message.msg_iov = iov.data() + first;
    message.msg_iovlen = iov.size() - first;
    // Only what fits now, so a full buffer is waited for in poll, where the deadline holds.
    const ssize_t sent =
        retry_eintr([&] { return ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT); });
    if (sent < 0) {
      if (would_block()) continue;
      return unexpected(IoFailure{IoFailure::Kind::failed, errno});
    }
    // A send that takes nothing from a non-empty iov is reported as a closed peer.
    if (sent == 0) return unexpected(IoFailure{IoFailure::Kind::closed});
    auto left = static_cast<std::size_t>(sent);
    while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
    if (first < iov.size()) {
      iov[first].iov_base = static_cast<std::uint8_t*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  return {};
}

expected<void, IoFailure> send_all(int fd, std::string_view data, Deadline deadline) {
  const std::span<const std::uint8_t> parts[] = {
      {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}};
  return send_all(fd, parts, deadline);
}

expected<std::size_t, IoFailure> receive_some(int fd, std::span<std::uint8_t> out,
                                              Deadline deadline) {
  for (;;) {
    if (auto ready = wait_ready(fd, POLLIN, deadline); !ready) return unexpected(ready.error());
    const ssize_t got =
        retry_eintr([&] { return ::recv(fd, out.data(), out.size(), MSG_DONTWAIT); });
    if (got > 0) return static_cast<std::size_t>(got);
    // poll can report readiness that recv then finds gone; the loop goes back to waiting under the
    // same deadline.
    if (got < 0 && would_block()) continue;
    // A zero return is end of data; a reset or broken pipe also counts as the peer having hung up,
    // not as a failure.
    if (got == 0 || errno == ECONNRESET || errno == EPIPE)
      return unexpected(IoFailure{IoFailure::Kind::closed});
    return unexpected(IoFailure{IoFailure::Kind::failed, errno});
  }
}

expected<void, IoFailure> receive_exact(int fd, std::span<std::uint8_t> out, Deadline deadline) {
  // An empty `out` succeeds at once without waiting; otherwise each pass moves the view past the
  // bytes received.
  while (!out.empty()) {
    auto got = receive_some(fd, out, deadline);
    if (!got) return unexpected(got.error());
    out = out.subspan(*got);
  }
  return {};
}
}  // namespace orvi::posix
