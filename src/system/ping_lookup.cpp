#include "system/ping_lookup.hpp"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvi::system {
namespace {
// One look-up on a thread of its own. A caller that stops waiting leaves it behind: the
// thread finishes alone and the last of the two to let go frees the result.
struct Lookup {
  std::string host, port;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::optional<PingAddress> first;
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
}  // namespace

std::optional<PingAddress> resolve_first(const std::string& host, const std::string& port,
                                         const Resolver& resolve, PingClock::time_point deadline) {
  auto lookup = start_lookup(host, port, resolve);
  std::unique_lock lock(lookup->mutex);
  if (!lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; }))
    return std::nullopt;
  return lookup->first;
}
}  // namespace orvi::system
