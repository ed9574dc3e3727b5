#include "system/ping.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvi::system {
namespace {
using Clock = std::chrono::steady_clock;
// The look-up and the connect share it.
constexpr std::chrono::milliseconds kLimit{3000};

struct Address {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = 0;
};

// One look-up on a thread of its own. A caller that stops waiting leaves it behind: the
// thread finishes alone and the last of the two to let go frees the result.
struct Lookup {
  std::string host, port;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::optional<Address> first;
};

// A name server that never answers must not make each ping leave another thread behind:
// while an abandoned look-up still runs, the next ping of the same host waits for that one.
std::mutex g_lookup_mutex;
std::shared_ptr<Lookup> g_last_lookup;

std::shared_ptr<Lookup> start_lookup(const std::string& host, const std::string& port,
                                     const Resolver& resolve) {
  std::lock_guard guard(g_lookup_mutex);
  if (g_last_lookup && g_last_lookup->host == host && g_last_lookup->port == port) {
    std::lock_guard lock(g_last_lookup->mutex);
    if (!g_last_lookup->done) return g_last_lookup;
  }
  auto lookup = std::make_shared<Lookup>();
  lookup->host = host;
  lookup->port = port;
  auto run = [lookup, resolve] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::optional<Address> first;
    if (resolve(lookup->host.c_str(), lookup->port.c_str(), &hints, &found) == 0 && found) {
      if (found->ai_addrlen <= sizeof(sockaddr_storage)) {  // only the first is tried
        first.emplace();
        std::memcpy(&first->address, found->ai_addr, found->ai_addrlen);
        first->length = found->ai_addrlen;
        first->family = found->ai_family;
      }
    }
    if (found) freeaddrinfo(found);
    std::lock_guard lock(lookup->mutex);
    lookup->first = first;
    lookup->done = true;
    lookup->finished.notify_all();
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    lookup->done = true;  // no thread to be had: no address
    return lookup;
  }
  g_last_lookup = lookup;
  return lookup;
}

// The first address `host` resolves to, or nothing when the look-up fails or is still
// running at the deadline.
std::optional<Address> resolve_first(const std::string& host, const std::string& port,
                                     const Resolver& resolve, Clock::time_point deadline) {
  auto lookup = start_lookup(host, port, resolve);
  std::unique_lock lock(lookup->mutex);
  if (!lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; })) return std::nullopt;
  return lookup->first;
}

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

// Waits for a connect under way until the deadline; true when it completed without a
// pending error.
bool connect_completed(int fd, Clock::time_point deadline) {
  if (fd >= FD_SETSIZE) return false;  // fd_set can't hold it
  int ready = 0;
  fd_set writable, failed;
  for (;;) {
    const auto left = std::max(std::chrono::duration_cast<std::chrono::microseconds>(
                                   deadline - Clock::now()),
                               std::chrono::microseconds(0));
    timeval wait{static_cast<time_t>(left.count() / 1'000'000),
                 static_cast<suseconds_t>(left.count() % 1'000'000)};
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

std::optional<uint64_t> ping_ms(const std::string& host, const std::string& port,
                                const Resolver& resolve) {
  const auto deadline = Clock::now() + kLimit;
  auto found = resolve_first(host, port, resolve, deadline);
  if (!found) return std::nullopt;
  const Address& target = *found;

  const timespec start = monotonic_now();
  int fd = socket(target.family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return std::nullopt;
  bool open = false;
  if (set_blocking(fd, false)) {
    const int outcome = connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length);
    const int connect_error = outcome == 0 ? 0 : errno;
    if (set_blocking(fd, true)) {
      if (outcome == 0) {
        open = true;
      } else if (connect_error == EINPROGRESS || connect_error == EAGAIN) {
        open = connect_completed(fd, deadline);
      }
    }
  }
  close(fd);
  if (!open) return std::nullopt;
  return elapsed_ms(start, monotonic_now());
}
}  // namespace orvi::system
