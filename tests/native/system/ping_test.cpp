#include "system/ping.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
#ifdef _WIN32
using Socket = SOCKET;
using Length = int;
void close_socket(Socket s) {
  ::closesocket(s);
}
struct Winsock {
  Winsock() { ::WSAStartup(MAKEWORD(2, 2), &data); }
  ~Winsock() { ::WSACleanup(); }
  WSADATA data{};
} winsock;
#else
using Socket = int;
using Length = socklen_t;
void close_socket(Socket s) {
  ::close(s);
}
#endif

// A TCP listener on the loopback address; `backlog` 0 lets one connection queue at most.
struct Listener {
  explicit Listener(int family = AF_INET, int backlog = 16) {
    fd = socket(family, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_storage address{};
    Length length = 0;
    if (family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&address);
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *in;
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_loopback;
      length = sizeof *in6;
    }
    ok = bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, backlog) == 0 &&
         getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    const uint16_t net_port = family == AF_INET
                                  ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                  : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port;
    port = std::to_string(ntohs(net_port));
  }
  ~Listener() { close_socket(fd); }
  Socket fd;
  bool ok = false;
  std::string port;
};

// Connects without waiting; true when the handshake completed within 200 ms.
bool connect_client(const std::string& port, std::vector<Socket>& clients) {
  Socket fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  clients.push_back(fd);
#ifdef _WIN32
  u_long non_blocking = 1;
  ioctlsocket(fd, FIONBIO, &non_blocking);
#else
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
#endif
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return true;
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(fd, &writable);
  timeval wait{0, 200000};
  if (select(static_cast<int>(fd) + 1, nullptr, &writable, nullptr, &wait) != 1) return false;
  int error = 0;
  Length length = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
         error == 0;
}

// Which of ping's two waits a test lets pass in no time.
enum class Skip { look_up, connect };

#ifdef _WIN32
// Windows waits on the real clock: there these tests take their three seconds.
struct SkippingClock {
  explicit SkippingClock(Skip) {}
  std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

std::optional<uint64_t> ping_on(const SkippingClock&, const std::string& port,
                                const orvi::system::Resolver& resolve = ::getaddrinfo) {
  return orvi::system::ping_ms("127.0.0.1", port, resolve);
}
#else
// A clock whose skipped waits find the descriptor not ready at once and then let their
// whole limit pass; the other waits are real. Either way a wait that runs out moves the
// clock on by its limit.
class SkippingClock : public orvi::posix::MonotonicClock {
 public:
  explicit SkippingClock(Skip skip) : skipped_(skip == Skip::look_up ? POLLIN : POLLOUT) {}
  time_point now() const override { return now_; }
  int poll_for(int fd, short events, std::chrono::milliseconds limit) const override {
    const bool skip = (events & skipped_) != 0;
    if (skip) skipped_fds.push_back(fd);
    const int rc =
        MonotonicClock::poll_for(fd, events, skip ? std::chrono::milliseconds(0) : limit);
    if (rc == 0) now_ += limit;
    return rc;
  }

  mutable std::vector<int> skipped_fds;  // the descriptor of each skipped wait

 private:
  short skipped_;
  mutable time_point now_{};
};

std::optional<uint64_t> ping_on(const SkippingClock& clock, const std::string& port,
                                const orvi::system::Resolver& resolve = ::getaddrinfo) {
  return orvi::system::ping_ms("127.0.0.1", port, resolve, clock);
}
#endif
}  // namespace

TEST(ping_ms, a_loopback_listener_answers_a_small_number) {
  Listener listener;
  ASSERT_TRUE(listener.ok);
  auto ms = orvi::system::ping_ms("127.0.0.1", listener.port);
  ASSERT_TRUE(ms.has_value());
  EXPECT_LT(*ms, 1000u);  // 0 is a valid answer

  Listener v6(AF_INET6);
  if (!v6.ok) GTEST_SKIP() << "no IPv6 loopback";
  EXPECT_TRUE(orvi::system::ping_ms("::1", v6.port).has_value());
}

TEST(ping_ms, failures_answer_nothing) {
  std::string closed_port;
  {
    Listener gone;
    ASSERT_TRUE(gone.ok);
    closed_port = gone.port;
  }
  EXPECT_EQ(orvi::system::ping_ms("127.0.0.1", closed_port), std::nullopt);
  // An empty label is rejected by the resolver itself, so no query leaves the machine.
  EXPECT_EQ(orvi::system::ping_ms("orvi..invalid", "443"), std::nullopt);
  EXPECT_EQ(orvi::system::ping_ms("127.0.0.1", "not-a-port"), std::nullopt);
}

TEST(ping_ms, a_connection_that_never_completes_gives_up_after_three_seconds) {
  Listener listener(AF_INET, 0);
  ASSERT_TRUE(listener.ok);
  std::vector<Socket> clients;
  bool full = false;
  for (int i = 0; i < 8 && !full; ++i) full = !connect_client(listener.port, clients);
  ASSERT_TRUE(full) << "the accept queue never filled";

  const SkippingClock clock(Skip::connect);
  const auto start = clock.now();
  EXPECT_EQ(ping_on(clock, listener.port), std::nullopt);
  const auto waited = clock.now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  EXPECT_LT(waited, std::chrono::seconds(6));
  for (Socket fd : clients) close_socket(fd);
}

// A name server that never answers: the look-up outlives the 3 s and the ping answers
// nothing; a second ping meanwhile waits for the same look-up rather than starting another,
// and the abandoned look-up ends on its own thread once the name server answers.
TEST(ping_ms, a_look_up_that_never_ends_gives_up_within_the_three_seconds) {
  struct Stuck {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0, returned = 0;
    bool answer = false;
  };
  auto stuck = std::make_shared<Stuck>();  // outlives the test in the look-up thread
  Listener listener;
  ASSERT_TRUE(listener.ok);
  orvi::system::Resolver resolve = [stuck](const char* host, const char* port,
                                           const addrinfo* hints, addrinfo** found) {
    std::unique_lock lock(stuck->mutex);
    ++stuck->calls;
    stuck->changed.wait(lock, [&] { return stuck->answer; });
    int rc = getaddrinfo(host, port, hints, found);
    ++stuck->returned;
    stuck->changed.notify_all();
    return rc;
  };

  const SkippingClock clock(Skip::look_up);
  for (int ping = 0; ping < 2; ++ping) {
    const auto start = clock.now();
    EXPECT_EQ(ping_on(clock, listener.port, resolve), std::nullopt);
    const auto waited = clock.now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::seconds(6));
  }
#ifndef _WIN32
  // Each look-up has a descriptor of its own to wait on: both pings waited on one.
  ASSERT_EQ(clock.skipped_fds.size(), 2u);
  EXPECT_EQ(clock.skipped_fds[0], clock.skipped_fds[1]) << "the second ping looked up anew";
#endif
  std::unique_lock lock(stuck->mutex);
  stuck->answer = true;
  stuck->changed.notify_all();
  EXPECT_TRUE(stuck->changed.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return stuck->returned == 1; }));
  EXPECT_EQ(stuck->calls, 1) << "the second ping started a look-up of its own";
  lock.unlock();

  // Once it has ended, the next ping looks up anew and connects.
  auto ms = orvi::system::ping_ms("127.0.0.1", listener.port, resolve);
  EXPECT_TRUE(ms.has_value());
}

#ifndef _WIN32
// The interval is read on the clock the deadline runs on: one that moves 100 ms at each
// reading gives a whole number of its steps, never the real, near-zero time.
TEST(ping_ms, times_the_connect_on_the_clock_it_was_given) {
  class SteppingClock : public orvi::posix::MonotonicClock {
   public:
    time_point now() const override {
      return time_point(std::chrono::milliseconds(100 * ++steps_));
    }

   private:
    mutable std::atomic<long long> steps_{0};
  };
  const SteppingClock clock;
  Listener listener;
  ASSERT_TRUE(listener.ok);
  auto ms = orvi::system::ping_ms("127.0.0.1", listener.port, ::getaddrinfo, clock);
  ASSERT_TRUE(ms.has_value());
  EXPECT_GE(*ms, 100u);
  EXPECT_EQ(*ms % 100, 0u) << *ms;
}
#endif

TEST(elapsed_ms, rounds_down_to_whole_milliseconds) {
  struct Row {
    timespec start, end;
    uint64_t expected;
  };
  const Row rows[] = {
      {{0, 0}, {0, 1'999'999}, 1},
      {{0, 0}, {0, 2'000'000}, 2},
      {{0, 0}, {0, 999'999}, 0},
      {{1, 999'999'999}, {2, 500'000}, 0},
      {{1, 999'000'000}, {3, 1'000'000}, 1002},
      {{5, 0}, {7, 3'000'000}, 2003},
      {{7, 0}, {5, 0}, 0},  // a clock that went back gives no negative time
  };
  for (const auto& row : rows)
    EXPECT_EQ(orvi::system::elapsed_ms(row.start, row.end), row.expected)
        << row.start.tv_sec << "." << row.start.tv_nsec << " → " << row.end.tv_sec << "."
        << row.end.tv_nsec;
}
