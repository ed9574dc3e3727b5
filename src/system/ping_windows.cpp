#include <winsock2.h>
#include <ws2tcpip.h>
// after winsock2.h, so the old winsock.h stays out
#include <windows.h>

#include <algorithm>
#include <chrono>

#include "system/ping.hpp"
#include "system/ping_lookup.hpp"

namespace orvi::system {
namespace {
using Clock = PingClock;

// Winsock is started once per run and stays up until the process ends.
bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

timespec monotonic_now() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f{};
    ::QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  timespec t{};
  t.tv_sec = static_cast<time_t>(now.QuadPart / frequency);
  t.tv_nsec = static_cast<long>((now.QuadPart % frequency) * 1'000'000'000 / frequency);
  return t;
}

bool set_blocking(SOCKET s, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ::ioctlsocket(s, FIONBIO, &non_blocking) == 0;
}

// Waits for a connect under way until the deadline; true when it completed. Windows reports
// a failed connect in the exception set, with the cause as the pending error.
bool connect_completed(SOCKET s, Clock::time_point deadline) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  const auto left =
      std::max(std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()),
               std::chrono::microseconds(0));
  timeval wait{static_cast<long>(left.count() / 1'000'000),
               static_cast<long>(left.count() % 1'000'000)};
  const int ready = ::select(0, nullptr, &writable, &failed, &wait);
  if (ready <= 0) return false;  // time-out or select failure
  if (FD_ISSET(s, &writable)) return true;
  int error = 0;
  int length = sizeof error;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
    return false;
  }
  return error == 0;
}
}  // namespace

std::optional<uint64_t> ping_ms(const std::string& host, const std::string& port,
                                const Resolver& resolve) {
  if (!winsock_ready()) return std::nullopt;
  const auto deadline = Clock::now() + kPingLimit;
  auto found = resolve_first(host, port, resolve, deadline);
  if (!found) return std::nullopt;
  const PingAddress& target = *found;

  const timespec start = monotonic_now();
  SOCKET s = ::WSASocketW(target.family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return std::nullopt;
  bool open = false;
  if (set_blocking(s, false)) {
    const int outcome =
        ::connect(s, reinterpret_cast<const sockaddr*>(&target.address), target.length);
    const int connect_error = outcome == 0 ? 0 : ::WSAGetLastError();
    if (set_blocking(s, true)) {
      if (outcome == 0) {
        open = true;
      } else if (connect_error == WSAEWOULDBLOCK) {
        open = connect_completed(s, deadline);
      }
    }
  }
  ::closesocket(s);
  if (!open) return std::nullopt;
  return elapsed_ms(start, monotonic_now());
}
}  // namespace orvi::system
