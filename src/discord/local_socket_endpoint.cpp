#include "discord/local_socket_endpoint.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/posix.hpp"

namespace orvi::discord {
namespace {
// Connects to the socket at `path`; -1 on any failure. The connect does not block: a
// listener whose backlog is full counts as not there, so a stuck peer cannot hold us here.
int connect_socket(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int rc = posix::retry_eintr(
      [&] { return ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)); });
  int flags = rc == 0 ? ::fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

IoError os_error() {
  return IoError{false, posix::errno_text()};
}

// Waits until `fd` is ready for `events`; no deadline waits as long as it takes.
expected<void, IoError> wait_ready(int fd, short events, Deadline deadline) {
  if (!deadline) return {};
  switch (posix::wait_until(fd, events, *deadline)) {
    case posix::Wait::ready:
      return {};
    case posix::Wait::timed_out:
      return unexpected(IoError{true, "timed out"});
    case posix::Wait::failed:
      break;
  }
  return unexpected(os_error());
}

// Whether a read of `fd` would not block: data, the end of data or an error is there.
bool has_input(int fd) {
  pollfd p{fd, POLLIN, 0};
  return fd >= 0 && posix::retry_eintr([&] { return ::poll(&p, 1, 0); }) > 0;
}

class LocalSocketEndpoint final : public IpcEndpoint {
 public:
  ~LocalSocketEndpoint() override { close(); }

  bool open(int n) override {
    close();
    const std::string name = "/discord-ipc-" + std::to_string(n);
    for (const auto& folder : discord_ipc_folders()) {
      fd_ = connect_socket(folder + name);
      if (fd_ >= 0) return true;
    }
    return false;
  }

  bool is_open() const override { return fd_ >= 0; }

  expected<void, IoError> read_exact(std::span<std::uint8_t> out, Deadline deadline) override {
    while (!out.empty()) {
      if (auto ready = wait_ready(fd_, POLLIN, deadline); !ready) return ready;
      const ssize_t got =
          posix::retry_eintr([&] { return ::recv(fd_, out.data(), out.size(), 0); });
      if (got > 0) {
        out = out.subspan(static_cast<std::size_t>(got));
      } else if (got == 0 || errno == ECONNRESET || errno == EPIPE) {
        return unexpected(IoError{false, kFillError});
      } else {
        return unexpected(os_error());
      }
    }
    return {};
  }

  expected<void, IoError> write_all(std::span<const std::span<const std::uint8_t>> parts,
                                    Deadline deadline) override {
    std::vector<iovec> iov;
    for (auto part : parts) {
      if (!part.empty()) iov.push_back({const_cast<std::uint8_t*>(part.data()), part.size()});
    }
    // With a deadline each send takes only what fits now, so a full buffer is waited for in
    // poll, where the deadline holds.
    const int flags = MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0);
    std::size_t first = 0;
    while (first < iov.size()) {
      if (auto ready = wait_ready(fd_, POLLOUT, deadline); !ready) return ready;
      msghdr msg{};
      msg.msg_iov = iov.data() + first;
      msg.msg_iovlen = iov.size() - first;
      // MSG_NOSIGNAL: a peer that hung up fails this write instead of ending the process.
      const ssize_t sent = posix::retry_eintr([&] { return ::sendmsg(fd_, &msg, flags); });
      if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return unexpected(os_error());
      }
      if (sent == 0) return unexpected(IoError{false, kWriteZeroError});
      auto left = static_cast<std::size_t>(sent);
      while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
      if (first < iov.size()) {
        iov[first].iov_base = static_cast<std::uint8_t*>(iov[first].iov_base) + left;
        iov[first].iov_len -= left;
      }
    }
    return {};
  }

  bool readable() override { return has_input(fd_); }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};
}  // namespace

std::vector<std::string> discord_ipc_folders() {
  const char* base = nullptr;
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    base = std::getenv(name);
    if (base) break;
  }
  std::string folder = base ? base : "/tmp";
  return {folder, folder + "/snap.discord", folder + "/app/com.discordapp.Discord"};
}

std::unique_ptr<IpcEndpoint> make_local_socket_endpoint() {
  return std::make_unique<LocalSocketEndpoint>();
}

std::unique_ptr<IpcEndpoint> make_discord_endpoint() {
  return make_local_socket_endpoint();
}
}  // namespace orvi::discord
