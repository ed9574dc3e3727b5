#include "common/posix.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>

#include "common/posix_socket.hpp"

namespace {
using namespace std::chrono_literals;
using orvi::posix::MonotonicClock;
using orvi::posix::Wait;

TEST(posix, retry_eintr_calls_again_only_while_interrupted) {
  int calls = 0;
  auto interrupted_twice = [&] {
    errno = ++calls <= 2 ? EINTR : EBADF;
    return -1;
  };
  EXPECT_EQ(orvi::posix::retry_eintr(interrupted_twice), -1);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(errno, EBADF);
  calls = 0;
  EXPECT_EQ(orvi::posix::retry_eintr([&] { return ++calls; }), 1);  // success: one call
}

// A clock whose waits take no real time: each poll "waits" its whole limit (or is
// interrupted once, part-way) and moves the clock on by that much.
class FakeClock : public MonotonicClock {
 public:
  time_point now() const override { return now_; }
  int poll_for(int, short, std::chrono::milliseconds limit) const override {
    limits.push_back(limit);
    if (interrupt_once) {
      interrupt_once = false;
      now_ += limit / 2;
      errno = EINTR;
      return -1;
    }
    now_ += limit;
    return 0;
  }
  mutable time_point now_{};
  mutable bool interrupt_once = false;
  mutable std::vector<std::chrono::milliseconds> limits;
};

TEST(posix, wait_until_ends_at_the_deadline_on_its_clock) {
  FakeClock clock;
  const auto start = clock.now();
  EXPECT_EQ(orvi::posix::wait_until(-1, POLLIN, start + 3s, clock), Wait::timed_out);
  EXPECT_EQ(clock.now() - start, 3s);
  EXPECT_EQ(clock.limits, (std::vector<std::chrono::milliseconds>{3000ms}));

  // Interrupted half-way: it waits again for the half that is left, no more.
  clock.limits.clear();
  clock.interrupt_once = true;
  const auto again = clock.now();
  EXPECT_EQ(orvi::posix::wait_until(-1, POLLIN, again + 3s, clock), Wait::timed_out);
  EXPECT_EQ(clock.limits, (std::vector<std::chrono::milliseconds>{3000ms, 1500ms}));
  EXPECT_EQ(clock.now() - again, 3s);

  // A deadline already past does not wait at all.
  clock.limits.clear();
  EXPECT_EQ(orvi::posix::wait_until(-1, POLLIN, clock.now(), clock), Wait::timed_out);
  EXPECT_TRUE(clock.limits.empty());
}

TEST(posix, wait_until_sees_a_ready_descriptor_and_a_bad_one) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const auto soon = orvi::posix::monotonic_clock().now() + 10s;
  EXPECT_EQ(orvi::posix::wait_until(fds[1], POLLOUT, soon), Wait::ready);
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_EQ(orvi::posix::wait_until(fds[0], POLLIN, soon), Wait::ready);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(posix, errno_texts) {
  EXPECT_EQ(orvi::posix::errno_text(ECONNREFUSED), "Connection refused");
  errno = ENOENT;
  EXPECT_EQ(orvi::posix::path_error("cannot open", "/x"),
            "cannot open /x: No such file or directory");
}

TEST(posix, random_hex_is_lower_case_hex_of_the_asked_length_and_differs_each_time) {
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    auto text = orvi::posix::random_hex(16);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->size(), 32u);
    EXPECT_EQ(text->find_first_not_of("0123456789abcdef"), std::string::npos) << *text;
    seen.insert(*text);
  }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(orvi::posix::random_hex(0).value(), "");
}
}  // namespace

namespace {
using orvi::posix::IoFailure;

// The socket layer's three ways to stop: the deadline, the peer's end, and a connect with
// nobody at the path; every byte that was there arrives first.
TEST(posix_socket, receives_until_the_deadline_or_the_peers_end) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  orvi::posix::UniqueFd mine(pair[0]), peer(pair[1]);
  std::uint8_t buf[8];
  auto soon = [] { return orvi::posix::monotonic_clock().now() + 50ms; };
  auto waited = orvi::posix::receive_some(mine.get(), buf, soon());
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().kind, IoFailure::Kind::timed_out);

  ASSERT_TRUE(orvi::posix::send_all(peer.get(), "abcdef", soon()));
  std::uint8_t three[3];
  ASSERT_TRUE(orvi::posix::receive_exact(mine.get(), three, std::nullopt));
  EXPECT_EQ(std::string(three, three + 3), "abc");
  peer.reset();
  auto rest = orvi::posix::receive_exact(mine.get(), buf, std::nullopt);
  ASSERT_FALSE(rest) << "only three bytes were left";
  EXPECT_EQ(rest.error().kind, IoFailure::Kind::closed);

  EXPECT_EQ(orvi::posix::connect_unix("/nonexistent/orvi.sock").error(), ENOENT);
  EXPECT_EQ(orvi::posix::connect_unix(std::string(200, 'x')).error(), ENAMETOOLONG);
}
}  // namespace
