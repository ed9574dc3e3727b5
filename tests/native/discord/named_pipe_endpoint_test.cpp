// The named-pipe endpoint on Windows: which pipe is opened, and what a pipe whose peer is
// gone does to reads and writes.
#include <gtest/gtest.h>
#include <windows.h>

#include "common/win32_text.hpp"
#include "discord/pipe_client.hpp"
#include "fake_discord_peer.hpp"

namespace {
using namespace orvi::discord;
using orvi::test::FakeDiscord;
using orvi::test::FakeDiscordOptions;
using orvi::test::TempFolder;

// Builds options for a fake peer numbered n, with its folder in a sub-folder named after n so
// several peers in one case never share a folder; mode becomes the handshake option, "ready"
// unless given.
FakeDiscordOptions at(const TempFolder& tmp, int n, std::string mode = "ready") {
  FakeDiscordOptions o;
  o.dir = tmp.path() / std::to_string(n);
  o.n = n;
  o.handshake = std::move(mode);
  return o;
}
}  // namespace

TEST(named_pipe_endpoint, the_lowest_number_that_opens_is_used) {
  struct Case {
    const char* name;
    std::vector<int> peers;
    int winner;
  };
  const Case cases[] = {
      {"only pipe 3", {3}, 3},
      {"1 before 2", {2, 1}, 1},
      {"9 is the last tried", {9}, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    std::vector<std::unique_ptr<FakeDiscord>> peers;
    // Every peer is created before the client, so all their pipes already exist when pipe_connect
    // searches.
    for (int n : c.peers) peers.push_back(std::make_unique<FakeDiscord>(at(tmp, n)));
    DiscordPipeClient client("1");
    auto connected = pipe_connect(client);
    ASSERT_TRUE(connected.has_value()) << connected.error();
    // Each peer is stopped before its frames are read. The winner alone must hold exactly one
    // frame, the handshake, and every other peer none: for {2, 1}, peer 2 records 0 frames and
    // peer 1 records 1.
    for (size_t i = 0; i < peers.size(); ++i) {
      peers[i]->stop();
      EXPECT_EQ(peers[i]->frames().size(), static_cast<size_t>(c.peers[i] == c.winner))
          << "peer " << c.peers[i];
    }
  }
}

// The endpoint opens existing pipes only: after a failed search, a server can still create
// the first instance of every name.
TEST(named_pipe_endpoint, a_failed_search_creates_no_pipe) {
  DiscordPipeClient client("1");
  EXPECT_EQ(pipe_connect(client).error(), "Couldn't connect to the Discord IPC socket");
  // Names 0 through 9 cover every number the search tries. FILE_FLAG_FIRST_PIPE_INSTANCE fails
  // while any instance of the name exists, so each success shows that the failed connect left no
  // instance behind.
  for (int n = 0; n < 10; ++n) {
    const std::wstring name = L"\\\\.\\pipe\\discord-ipc-" + std::to_wstring(n);
    HANDLE first =
        ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    EXPECT_NE(first, INVALID_HANDLE_VALUE) << n;
    if (first != INVALID_HANDLE_VALUE) ::CloseHandle(first);
  }
}

TEST(named_pipe_endpoint, a_peer_that_hung_up_fails_reads_and_writes) {
  TempFolder tmp;
  FakeDiscord peer(at(tmp, 0));
  DiscordPipeClient client("1");
  ASSERT_TRUE(pipe_connect(client).has_value());
  // The peer is gone before anything is written. The write must then fail with the system's text
  // for ERROR_NO_DATA, passed up unchanged.
  peer.stop();
  auto written = pipe_set_activity(client, DiscordActivity{});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), orvi::win32::error_text(ERROR_NO_DATA));
  EXPECT_TRUE(pipe_close(client).has_value()) << "close ignores its write";
  // This reads straight from the endpoint, below the framing layer, and must report kFillError
  // when the 8-byte header cannot be filled.
  std::array<std::uint8_t, 8> header{};
  auto read = client.endpoint->read_exact(header, std::nullopt);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().text, kFillError);
}

// Discord refuses such a long text; its short answer comes back through the same pipe.
TEST(named_pipe_endpoint, a_large_frame_arrives_whole) {
  TempFolder tmp;
  auto o = at(tmp, 0);
  o.validate = true;
  FakeDiscord peer(o);
  DiscordPipeClient client("1");
  ASSERT_TRUE(pipe_connect(client).has_value());
  // The generous bound keeps a slow machine, busy moving 4 MiB through the pipe, from turning the
  // refusal into no answer.
  client.limits.answer_time = std::chrono::seconds(60);
  DiscordActivity a;
  // 4 << 20 is 4,194,304 characters. A letter every 997 positions makes a frame whose pieces were
  // lost or reordered compare unequal.
  a.details = std::string(4 << 20, 'x');
  for (std::size_t i = 0; i < a.details->size(); i += 997) (*a.details)[i] = 'a' + i % 26;
  auto written = pipe_set_activity(client, a);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(written->kind, ActivityAnswer::Kind::refused);
  EXPECT_EQ(
      written->refusal,
      R"(child "activity" fails because [child "details" fails because ["details" length must be less than or equal to 128 characters long]])");
  peer.stop();
  auto frames = peer.frames();
  // The handshake plus the activity; the second frame's details must equal the whole text that was
  // sent.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1]["json"]["args"]["activity"]["details"], *a.details);
}
