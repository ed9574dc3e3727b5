#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/expected.hpp"
#include "common/posix.hpp"

namespace orvi::shell {
// What a later start hands to the running instance.
struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
  // The later start's launch-feedback id (DESKTOP_STARTUP_ID), which the running instance
  // completes when it shows its window; empty when it had none.
  std::string startup_id = {};
};

// One running instance per user and application identifier: a lock file and a Unix socket
// in a private folder `<runtime_dir>/<identifier>` (mode 0700). The first start holds the
// lock for its lifetime and listens; a later start finds the lock taken, sends its hand-over
// and waits for the acknowledgement. Every descriptor is close-on-exec, so a re-executed
// program can take the lock again.
class SingleInstance {
 public:
  enum class Role { running, handed_over };

  SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance() { release(); }

  // Becomes the running instance, or hands `mine` over to the one already running.
  expected<Role, std::string> start(const std::string& runtime_dir, const std::string& identifier,
                                    const HandOver& mine);
  // The listening socket (non-blocking) while running; -1 otherwise.
  int listen_fd() const { return listen_fd_.get(); }
  // Takes one pending connection: a peer of another user, or a message that is not a
  // hand-over, is dropped (nullopt); a hand-over is acknowledged and returned.
  std::optional<HandOver> accept_one();
  // Closes the socket and gives up the lock (before an exec, or at exit).
  void release();

  const std::string& socket_path() const { return socket_path_; }

 private:
  posix::UniqueFd lock_fd_;
  posix::UniqueFd listen_fd_;
  std::string socket_path_;
};

// This process's own arguments and working directory (from /proc, since the program
// itself reads no arguments).
HandOver current_process_hand_over();
}  // namespace orvi::shell
