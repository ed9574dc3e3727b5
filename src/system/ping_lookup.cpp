#include "system/ping_lookup.hpp"

#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <condition_variable>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace orvi::system {
namespace {
// One look-up on a thread of its own. A caller that stops waiting leaves it behind: the
// thread finishes alone and the last of the two to let go frees the result.
struct Lookup {
  std::string host, port;
  std::mutex mutex;
  bool done = false;
  std::optional<PingAddress> first;
#ifdef _WIN32
  std::condition_variable finished;
  void finish() {
    finished.notify_all();
  }
#else
  // Readable from the end of the look-up on, so waiting for it is a descriptor wait on the
  // caller's clock.
  posix::UniqueFd finished{::eventfd(0, EFD_CLOEXEC)};
  void finish() {
    const std::uint64_t one = 1;
    (void)posix::retry_eintr([&] { return ::write(finished.get(), &one, sizeof one); });
  }
#endif
};

// A name server that never answers must not make each ping leave another thread behind:
// while an abandoned look-up still runs, the next ping of the same host waits for that one.
std::mutex g_lookup_mutex;
std::shared_ptr<Lookup> g_last_lookup;

// The running look-up of host and port, or a new one; null when no thread can be had.
std::shared_ptr<Lookup> start_lookup(const std::string& host, const std::string& port,
                                     const Resolver& resolve) {
  std::lock_guard guard(g_lookup_mutex);
  if (g_last_lookup && g_last_lookup->host == host && g_last_lookup->port == port) {
    std::lock_guard lock(g_last_lookup->mutex);
    if (!g_last_lookup->done) return g_last_lookup;
  }
  auto lookup = std::make_shared<Lookup>();
#ifndef _WIN32
  if (!lookup->finished) return nullptr;
#endif
  lookup->host = host;
  lookup->port = port;
  auto run = [lookup, resolve] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::optional<PingAddress> first;
    if (resolve(lookup->host.c_str(), lookup->port.c_str(), &hints, &found) == 0 && found) {
      if (found->ai_addrlen <= sizeof(sockaddr_storage)) {  // only the first is tried
        first.emplace();
        std::memcpy(&first->address, found->ai_addr, found->ai_addrlen);
        first->length = static_cast<socklen_t>(found->ai_addrlen);
        first->family = found->ai_family;
      }
    }
    if (found) freeaddrinfo(found);
    std::lock_guard lock(lookup->mutex);
    lookup->first = first;
    lookup->done = true;
    lookup->finish();
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  g_last_lookup = lookup;
  return lookup;
}
}  // namespace

#ifdef _WIN32
std::optional<PingAddress> resolve_first(const std::string& host, const std::string& port,
                                         const Resolver& resolve, PingClock::time_point deadline) {
  auto lookup = start_lookup(host, port, resolve);
  if (!lookup) return std::nullopt;
  std::unique_lock lock(lookup->mutex);
  if (!lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; }))
    return std::nullopt;
  return lookup->first;
}
#else
std::optional<PingAddress> resolve_first(const std::string& host, const std::string& port,
                                         const Resolver& resolve, PingClock::time_point deadline,
                                         const posix::MonotonicClock& clock) {
  auto lookup = start_lookup(host, port, resolve);
  if (!lookup) return std::nullopt;
  if (posix::wait_until(lookup->finished.get(), POLLIN, deadline, clock) != posix::Wait::ready)
    return std::nullopt;
  std::lock_guard lock(lookup->mutex);
  return lookup->first;
}
#endif
}  // namespace orvi::system
