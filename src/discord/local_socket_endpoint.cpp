/*
 * Implements the IPC endpoint on Linux as a Unix stream socket held in one owned descriptor. open
 * tries the socket name in each folder from discord_ipc_folders and keeps the first that connects.
 * Reads and writes go through the posix helpers with their deadlines, and io_error maps their
 * failures into IoError, reporting a peer that closed with the shared fill or write-zero text.
 * readable polls without waiting, and unread_by_peer asks the kernel how much of our output is
 * still queued.
 */
#include "discord/local_socket_endpoint.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstdlib>

#include "common/posix_socket.hpp"

namespace orvi::discord {
namespace {
// `closed` is the text a closed peer reports, so callers can compare it with kFillError; a
// time-out sets timed_out with fixed text, and any other failure carries the errno description.
IoError io_error(const posix::IoFailure& failure, const char* closed) {
  switch (failure.kind) {
    case posix::IoFailure::Kind::timed_out:
      return IoError{true, "timed out"};
    case posix::IoFailure::Kind::closed:
      return IoError{false, closed};
    case posix::IoFailure::Kind::failed:
      break;
  }
  return IoError{false, posix::errno_text(failure.error)};
}

// Whether a read of `fd` would not block: data, the end of data or an error is there.
bool has_input(int fd) {
  pollfd p{fd, POLLIN, 0};
  // A zero timeout makes poll return at once; a negative fd is refused before poll is called, and
  // a poll error (-1) counts as no input.
  return fd >= 0 && posix::retry_eintr([&] { return ::poll(&p, 1, 0); }) > 0;
}

class LocalSocketEndpoint final : public IpcEndpoint {
 public:
  bool open(int n) override {
    // Closing first means a failed open leaves the endpoint closed rather than still holding the
    // previous socket.
    close();
    const std::string name = "/discord-ipc-" + std::to_string(n);
    // Folders are tried in order, and the first successful connect wins; if none accepts, the
    // result is false with nothing open.
    for (const auto& folder : discord_ipc_folders()) {
      if (auto fd = posix::connect_unix(folder + name)) {
        fd_ = std::move(*fd);
        return true;
      }
    }
    return false;
  }

  bool is_open() const override { return static_cast<bool>(fd_); }

  expected<void, IoError> read_exact(std::span<std::uint8_t> out, Deadline deadline) override {
    if (auto read = posix::receive_exact(fd_.get(), out, deadline); !read)
      return unexpected(io_error(read.error(), kFillError));
    return {};
  }

  expected<void, IoError> write_all(std::span<const std::span<const std::uint8_t>> parts,
                                    Deadline deadline) override {
    if (auto sent = posix::send_all(fd_.get(), parts, deadline); !sent)
      return unexpected(io_error(sent.error(), kWriteZeroError));
    return {};
  }

  bool readable() override { return has_input(fd_.get()); }

  // The bytes our writes put in the peer's receive queue that it has not taken yet.
  std::optional<std::size_t> unread_by_peer() override {
    int queued = 0;
    // SIOCOUTQ gives the bytes still in our output queue; a closed fd, a failed ioctl or a
    // negative count give no figure, which callers treat as unknown rather than as zero.
    if (!fd_ || ::ioctl(fd_.get(), SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
    return static_cast<std::size_t>(queued);
  }

  void close() override { fd_.reset(); }

 private:
  posix::UniqueFd fd_;
};
}  // namespace

std::vector<std::string> discord_ipc_folders() {
  const char* base = nullptr;
  // The first variable that is set wins, and the ones after it are not looked at.
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    base = std::getenv(name);
    if (base) break;
  }
  std::string folder = base ? base : "/tmp";
  std::vector<std::string> folders{folder, folder + "/snap.discord"};
  // Flatpak gives each build its own folder: the stable client first, then the others.
  for (const char* app : {"com.discordapp.Discord", "com.discordapp.DiscordCanary",
                          "com.discordapp.DiscordPTB", "dev.vencord.Vesktop"})
    folders.push_back(folder + "/app/" + app);
  return folders;
}

std::unique_ptr<IpcEndpoint> make_local_socket_endpoint() {
  return std::make_unique<LocalSocketEndpoint>();
}

// On this platform the Discord endpoint is the local socket one.
std::unique_ptr<IpcEndpoint> make_discord_endpoint() {
  return make_local_socket_endpoint();
}
}  // namespace orvi::discord
