/*
 * Keeps one instance per user and identifier, using a lock file and a Unix socket in a private
 * folder. `start` checks or creates the folder, then tries a non-blocking exclusive flock. The
 * winner removes any old socket file and listens. The loser retries connecting for up to 3 s,
 * sends one JSON line {args, cwd, startupId?}, and waits for an "ok" line. On the running side,
 * `accept_one` takes each pending connection, keeps only peers with the same uid, parses their
 * line and replies "ok". The lock lasts as long as `lock_fd_` is open, that is until `release` or
 * destruction.
 */
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "common/own_process.hpp"
#include "common/posix_socket.hpp"

namespace orvi::shell {
namespace {
// 64 KiB cap on one message line.
constexpr std::size_t kMaxMessage = 64 * 1024;
// 3 s for each I/O phase: connecting, exchanging, or reading one hand-over.
constexpr std::chrono::seconds kIoTime{3};
using Deadline = posix::MonotonicClock::time_point;

Deadline io_deadline() {
  return posix::monotonic_clock().now() + kIoTime;
}

// Reads up to the first newline (not included), within the length and time bounds.
std::optional<std::string> read_line(int fd, Deadline deadline) {
  std::string line;
  std::uint8_t buf[4096];
  for (;;) {
    // The newline is searched for before the size cap is checked. Bytes after the first newline
    // are dropped, since each side sends a single line per connection.
    auto nl = line.find('\n');
    if (nl != std::string::npos) return line.substr(0, nl);
    if (line.size() > kMaxMessage) return std::nullopt;
    auto got = posix::receive_some(fd, buf, deadline);
    // Any failed receive ends the read with nullopt, and the callers treat that as no message.
    if (!got) return std::nullopt;
    line.append(reinterpret_cast<const char*>(buf), *got);
  }
}

expected<void, std::string> private_folder(const std::string& dir) {
  // EEXIST is accepted so an existing folder is reused, but only after the lstat checks below
  // pass.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return unexpected(posix::path_error("cannot create", dir));
  struct stat st {};
  // lstat, not stat, so a link to a folder is seen as a link and refused.
  if (lstat(dir.c_str(), &st) != 0) return unexpected(posix::path_error("cannot inspect", dir));
  // Someone else's folder, a link or an open folder could let another user pose as us.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return unexpected(fmt::format("{} is not a private folder of this user", dir));
  return {};
}
}  // namespace

expected<SingleInstance::Role, std::string> SingleInstance::start(const std::string& runtime_dir,
                                                                  const std::string& identifier,
                                                                  const HandOver& mine) {
  if (runtime_dir.empty())
    return unexpected(std::string("no runtime folder for the instance socket"));
  const std::string dir = runtime_dir + "/" + identifier;
  if (auto ok = private_folder(dir); !ok) return unexpected(ok.error());
  socket_path_ = dir + "/instance.sock";
  // `sun_path` must also hold the terminating NUL, hence >= rather than >.
  if (socket_path_.size() >= sizeof(sockaddr_un::sun_path))
    return unexpected(fmt::format("socket path too long: {}", socket_path_));
  const std::string lock_path = dir + "/instance.lock";
  lock_fd_.reset(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock_fd_) return unexpected(posix::path_error("cannot open", lock_path));

  // Fails at once if another process holds the lock. The lock stays for as long as `lock_fd_` is
  // open.
  if (flock(lock_fd_.get(), LOCK_EX | LOCK_NB) == 0) {
    // We hold the lock, so any socket file left behind is stale.
    unlink(socket_path_.c_str());
    listen_fd_.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listen_fd_) return unexpected(posix::path_error("cannot create", socket_path_));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies the terminating NUL too; the length was checked above.
    std::memcpy(addr.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
    if (bind(listen_fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_.get(), 8) != 0)
      return unexpected(posix::path_error("cannot listen on", socket_path_));
    return Role::running;
  }
  // Any error other than "already locked" fails the start instead of attempting a hand-over.
  if (errno != EWOULDBLOCK) return unexpected(posix::path_error("cannot lock", lock_path));
  // The later start does not keep the lock file open.
  lock_fd_.reset();

  // The running instance may still be between taking the lock and listening: retry briefly.
  const Deadline deadline = io_deadline();
  // The 0 is a placeholder error that the first connect attempt always overwrites.
  expected<posix::UniqueFd, int> fd = unexpected(0);
  do {
    fd = posix::connect_unix(socket_path_);
    if (fd) break;
    // 20 ms between attempts, which is about 150 attempts within the 3 s deadline.
    usleep(20 * 1000);
  } while (posix::monotonic_clock().now() < deadline);
  if (!fd)
    return unexpected(
        fmt::format("the running instance does not answer: {}",
                    posix::path_error("cannot connect to", socket_path_, fd.error())));
  // The replace handler turns invalid UTF-8 in the arguments or folder into replacement characters
  // instead of throwing.
  nlohmann::json message{{"args", mine.args}, {"cwd", mine.cwd}};
  if (!mine.startup_id.empty()) message["startupId"] = mine.startup_id;
  // The send and the read share one limit, 6 s after the connect phase began (deadline + 3 s).
  bool ok =
      posix::send_all(fd->get(),
                      message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                      deadline + kIoTime)
          .has_value();
  auto ack = ok ? read_line(fd->get(), deadline + kIoTime) : std::nullopt;
  // Closed before the answer is judged, so the connection never outlives `start`.
  fd->reset();
  if (!ack || *ack != "ok")
    return unexpected(std::string("the running instance did not acknowledge the hand-over"));
  return Role::handed_over;
}

std::optional<HandOver> SingleInstance::accept_one() {
  // Only the running instance has a listening socket.
  if (!listen_fd_) return std::nullopt;
  posix::UniqueFd connection(
      accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  // The socket is non-blocking, so having no pending connection gives nullopt at once.
  if (!connection) return std::nullopt;
  const int fd = connection.get();
  std::optional<HandOver> result;
  ucred cred{};
  socklen_t len = sizeof cred;
  // A peer of another user is closed without an answer, and its later start then reports no
  // acknowledgement.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid()) {
    const Deadline deadline = io_deadline();
    if (auto line = read_line(fd, deadline)) {
      auto message = nlohmann::json::parse(*line, nullptr, false);
      if (message.is_object() && message.contains("args") && message["args"].is_array() &&
          message.contains("cwd") && message["cwd"].is_string()) {
        HandOver h;
        // Non-string arguments are skipped rather than failing the whole message.
        for (const auto& a : message["args"])
          if (a.is_string()) h.args.push_back(a.get<std::string>());
        h.cwd = message["cwd"].get<std::string>();
        if (auto id = message.find("startupId"); id != message.end() && id->is_string())
          h.startup_id = id->get<std::string>();
        // The hand-over is returned only once "ok" is sent. If sending fails, it is dropped, and
        // the sender reports a failed hand-over.
        if (posix::send_all(fd, "ok\n", deadline)) result = std::move(h);
      }
    }
  }
  return result;
}

void SingleInstance::release() {
  // The socket file stays behind; the next instance to take the lock unlinks it before it listens.
  listen_fd_.reset();
  lock_fd_.reset();
}

HandOver current_process_hand_over() {
  HandOver h;
  h.args = own_arguments();
  char cwd[4096];
  // If getcwd fails, including for a folder longer than 4096 bytes, cwd stays empty.
  if (getcwd(cwd, sizeof cwd)) h.cwd = cwd;
  return h;
}
}  // namespace orvi::shell
