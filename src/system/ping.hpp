#pragma once
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>

#include "common/posix.hpp"
#endif

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace orvi::system {
// Whole milliseconds from `start` to `end`, rounded down.
uint64_t elapsed_ms(const timespec& start, const timespec& end);

// The name look-up behind ping: getaddrinfo's signature, so tests can stand in for it.
using Resolver =
    std::function<int(const char* host, const char* port, const addrinfo* hints, addrinfo** found)>;

// Time to open (and close) one TCP connection to the first address `host` resolves to, or
// nothing when that fails or when the look-up and the connect together take longer than
// three seconds. `resolve` gives its list to freeaddrinfo.
#ifdef _WIN32
std::optional<uint64_t> ping_ms(const std::string& host, const std::string& port,
                                const Resolver& resolve = ::getaddrinfo);
#else
// The three seconds run on `clock`, and both waits (for the look-up, for the connect) on its
// waits, so a test can let them pass in no time.
std::optional<uint64_t> ping_ms(const std::string& host, const std::string& port,
                                const Resolver& resolve = ::getaddrinfo,
                                const posix::MonotonicClock& clock = posix::monotonic_clock());
#endif
}  // namespace orvi::system
