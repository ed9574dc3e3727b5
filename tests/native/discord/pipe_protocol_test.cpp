/*
 * Tests the client side of the local IPC protocol: frame headers, the handshake, SET_ACTIVITY and
 * close messages, matching answers by nonce, time limits and, on Unix, the endpoint search. Most
 * tests use the discord_pipe fixture, which points the runtime folder at a temporary folder,
 * starts a FakeDiscord peer there and connects a DiscordPipeClient to it; after stop() the peer's
 * recorded frames are compared with the expected text. Other tests plug RecordingEndpoint or
 * ScriptedEndpoint into IpcEndpoint, to capture what the framing layer writes or to replay a fixed
 * byte stream into read_frame and read_handshake. On non-Windows builds the file also defines
 * write, send, writev and sendmsg itself, so it can count the system calls one frame takes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>

#include "discord/ipc_frame.hpp"
#include "discord/os_facts.hpp"
#include "discord/pipe_client.hpp"
#include "fake_discord_peer.hpp"
#ifndef _WIN32
#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include "discord/local_socket_endpoint.hpp"
#endif

namespace {
using namespace orvi::discord;
using nlohmann::json;
using orvi::test::DiscordRuntimeDir;
using orvi::test::FakeDiscord;
using orvi::test::FakeDiscordOptions;
using orvi::test::TempFolder;

// Matches a version-4 UUID: the 13th hex digit must be 4 and the 17th one of 8, 9, a or b. It is
// used both to find nonces in sent text and to check random_uuid_v4.
const std::regex kUuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

class discord_pipe : public ::testing::Test {
 protected:
  // Options for peer number n, placed in the temporary folder itself or in sub-folder sub when one
  // is given.
  FakeDiscordOptions at(int n = 0, std::string sub = "") {
    FakeDiscordOptions o;
    o.dir = sub.empty() ? tmp.path() : tmp.path() / sub;
    o.n = n;
    return o;
  }
  // A ready peer on discord-ipc-0 (answering as `answers` says, checking activities when
  // `validate`) and a client connected to it.
  DiscordPipeClient& connected(std::string app_id = "7", std::string answers = "echo",
                               bool validate = false) {
    auto o = at();
    o.answers = std::move(answers);
    o.validate = validate;
    // Peer and client are optionals so each test can build them late. The peer is emplaced first,
    // so its endpoint exists before the client searches for it.
    peer.emplace(o);
    client.emplace(std::move(app_id));
    // A failed connect is only EXPECTed, so the test goes on and its own later checks report what
    // went wrong.
    auto ok = pipe_connect(*client);
    EXPECT_TRUE(ok.has_value()) << ok.error();
    // The peer answers at once; a bound far above that keeps a loaded machine from turning
    // a late answer into none. Tests of the bound itself set their own.
    client->limits.answer_time = std::chrono::seconds(60);
    return *client;
  }
  TempFolder tmp;
  // Members are built in declaration order, so tmp exists before runtime takes its path. They are
  // destroyed in reverse: client, then peer, then runtime, then tmp.
  DiscordRuntimeDir runtime{tmp.str()};
  std::optional<FakeDiscord> peer;
  std::optional<DiscordPipeClient> client;
};

// The set/clear message with its nonce checked and replaced by N, so texts compare whole.
std::string without_nonce(const json& frame) {
  // Fails the test when the text holds no nonce, then replaces every UUID with N so the rest of
  // the text compares literally.
  std::string text = frame["text"];
  std::smatch m;
  EXPECT_TRUE(std::regex_search(text, m, kUuidV4)) << text;
  return std::regex_replace(text, kUuidV4, "N");
}

TEST(discord_frame, header_is_opcode_then_length_little_endian) {
  using Header = std::array<std::uint8_t, 8>;
  // Opcode 0, then length 25, each as four bytes, lowest first. The second case gives every byte a
  // distinct value, which pins the byte order of both fields.
  EXPECT_EQ(frame_header(0, 25), (Header{0, 0, 0, 0, 25, 0, 0, 0}));
  EXPECT_EQ(frame_header(0x04030201u, 0xA0B0C0D0u), (Header{1, 2, 3, 4, 0xD0, 0xC0, 0xB0, 0xA0}));
}

TEST_F(discord_pipe, handshake_for_id_123_is_byte_exact) {
  connected("123");
  auto frames = peer->frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]["opcode"], 0);
  // 25 is the byte length of the compact text {"client_id":"123","v":1}, counted character by
  // character.
  EXPECT_EQ(frames[0]["length"], 25);
  EXPECT_EQ(frames[0]["text"], R"({"client_id":"123","v":1})");
}

TEST_F(discord_pipe, set_clear_and_close_messages) {
  auto& client = connected();
  DiscordActivity some;
  some.details = "Editing";
  some.timestamps = DiscordTimestamps{5, std::nullopt};
  ASSERT_TRUE(pipe_set_activity(client, some).has_value());
  ASSERT_TRUE(pipe_clear_activity(client).has_value());
  ASSERT_TRUE(pipe_set_activity(client, DiscordActivity{}).has_value());
  ASSERT_TRUE(pipe_close(client).has_value());
  peer->stop();

  auto frames = peer->frames();
  // Handshake, three SET_ACTIVITY messages and the close frame, in the order they were sent.
  ASSERT_EQ(frames.size(), 5u);
  const std::string pid = std::to_string(own_process_id());
  // Only the fields that were set appear; timestamps with no end carry start alone.
  EXPECT_EQ(without_nonce(frames[1]),
            R"({"args":{"activity":{"details":"Editing","timestamps":{"start":5}},"pid":)" + pid +
                R"(},"cmd":"SET_ACTIVITY","nonce":"N"})");
  // Clearing sends activity null, while an empty DiscordActivity sends an empty object, so the two
  // produce distinct messages.
  EXPECT_EQ(without_nonce(frames[2]),
            R"({"args":{"activity":null,"pid":)" + pid + R"(},"cmd":"SET_ACTIVITY","nonce":"N"})");
  EXPECT_EQ(without_nonce(frames[3]),
            R"({"args":{"activity":{},"pid":)" + pid + R"(},"cmd":"SET_ACTIVITY","nonce":"N"})");
  // Commands go out as opcode 1; close is opcode 2 with an empty object as its body.
  for (int i : {1, 2, 3}) EXPECT_EQ(frames[i]["opcode"], 1);
  EXPECT_EQ(frames[4]["opcode"], 2);
  EXPECT_EQ(frames[4]["text"], "{}");
  std::set<std::string> nonces;
  for (int i : {1, 2, 3}) nonces.insert(frames[i]["json"]["nonce"].get<std::string>());
  EXPECT_EQ(nonces.size(), 3u) << "every message gets a fresh nonce";
}

TEST_F(discord_pipe, texts_are_utf8_with_json_escapes_and_bad_bytes_replaced) {
  auto& client = connected();
  DiscordActivity a;
  a.details = "Caf\xC3\xA9 \xE2\x98\x95 \"q\" \\ \x01";
  // A lone 0xFF byte can begin no UTF-8 sequence; it must be replaced by EF BF BD, the encoding of
  // the replacement character.
  a.state = "bad\xFF";
  ASSERT_TRUE(pipe_set_activity(client, a).has_value());
  peer->stop();
  auto frames = peer->frames();
  ASSERT_EQ(frames.size(), 2u);
  std::string text = frames[1]["text"];
  EXPECT_NE(text.find(R"("details":"Caf)"
                      "\xC3\xA9 \xE2\x98\x95"
                      R"( \"q\" \\ \u0001")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"state\":\"bad\xEF\xBF\xBD\""), std::string::npos) << text;
  // The header's length counts bytes of the sent text, so multi-byte characters count more than
  // once.
  EXPECT_EQ(frames[1]["length"], text.size());
}

TEST_F(discord_pipe, no_endpoint_fails_to_connect) {
  DiscordPipeClient client("1");
  // No peer was started in this fixture's runtime folder, so every path the search tries is empty.
  EXPECT_EQ(pipe_connect(client).error(), "Couldn't connect to the Discord IPC socket");
}

#ifndef _WIN32
// The Unix-socket search; the named-pipe one is in named_pipe_endpoint_test.cpp.
struct SearchCase {
  const char* name;
  std::vector<std::pair<std::string, int>> peers;  // sub-folder, number
  int winner;                                      // index into peers
  bool stale_zero = false;  // a socket file for 0 in the base folder that nobody listens on
};

TEST_F(discord_pipe, endpoint_search_order) {
  // Each case lists peers as (sub-folder, number) and the index that must receive the handshake.
  // Pairing {"", 1} with {"snap.discord", 0} picks index 1, so a lower number wins before the base
  // folder is preferred.
  const SearchCase cases[] = {
      {"only pipe 3", {{"", 3}}, 0},
      {"lower number wins over base folder", {{"", 1}, {"snap.discord", 0}}, 1},
      {"base folder before snap and flatpak",
       {{"app/com.discordapp.Discord", 2}, {"snap.discord", 2}, {"", 2}},
       2},
      {"snap before flatpak", {{"app/com.discordapp.Discord", 4}, {"snap.discord", 4}}, 1},
      {"stale socket passed over", {{"", 1}}, 0, true},
      {"flatpak Discord Canary", {{"app/com.discordapp.DiscordCanary", 0}}, 0},
      {"flatpak Discord PTB", {{"app/com.discordapp.DiscordPTB", 5}}, 0},
      {"flatpak Vesktop", {{"app/dev.vencord.Vesktop", 9}}, 0},
      {"stable flatpak before the other builds",
       {{"app/dev.vencord.Vesktop", 1}, {"app/com.discordapp.Discord", 1}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    DiscordRuntimeDir here(folder.str());
    // A socket that is bound but never listened on leaves a discord-ipc-0 file that refuses
    // connections; the search must pass over it to pipe 1.
    if (c.stale_zero) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::string path = folder.str() + "/discord-ipc-0";
      std::strcpy(addr.sun_path, path.c_str());
      // bind creates the socket file. Closing the socket without calling listen leaves the file in
      // place, with nothing accepting on it.
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      ::close(fd);
    }
    std::vector<std::unique_ptr<FakeDiscord>> peers;
    for (auto& [sub, n] : c.peers) {
      FakeDiscordOptions o;
      o.dir = sub.empty() ? folder.path() : folder.path() / sub;
      o.n = n;
      peers.push_back(std::make_unique<FakeDiscord>(o));
    }
    DiscordPipeClient client("1");
    ASSERT_TRUE(pipe_connect(client).has_value());
    for (std::size_t i = 0; i < peers.size(); ++i) {
      peers[i]->stop();
      // Only the peer at index winner may hold a frame, the handshake.
      EXPECT_EQ(peers[i]->frames().size(), static_cast<std::size_t>(i == std::size_t(c.winner)))
          << "peer " << i;
    }
  }
}

TEST(discord_ipc_folders, base_folder_from_environment) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    std::string base;
  };
  // Each case sets some of the variables. The first one set, in the order XDG_RUNTIME_DIR, TMPDIR,
  // TMP, TEMP, becomes the base, and /tmp is used when none is set.
  const Case cases[] = {
      {{{"XDG_RUNTIME_DIR", "/run/user/1"}, {"TMPDIR", "/t"}}, "/run/user/1"},
      {{{"TMPDIR", "/t"}, {"TMP", "/u"}}, "/t"},
      {{{"TMP", "/u"}, {"TEMP", "/v"}}, "/u"},
      {{{"TEMP", "/v"}}, "/v"},
      {{}, "/tmp"},
  };
  orvi::test::DiscordRuntimeDir saved("/unused");
  for (const auto& c : cases) {
    // All four are cleared before each case, so a value from the previous case or from the machine
    // cannot win.
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) ::unsetenv(name);
    for (auto [name, value] : c.env) ::setenv(name, value, 1);
    // The list order is the search order: the base folder, then snap.discord, then the flatpak
    // folders with the stable build first.
    EXPECT_EQ(discord_ipc_folders(),
              (std::vector<std::string>{
                  c.base, c.base + "/snap.discord", c.base + "/app/com.discordapp.Discord",
                  c.base + "/app/com.discordapp.DiscordCanary",
                  c.base + "/app/com.discordapp.DiscordPTB", c.base + "/app/dev.vencord.Vesktop"}));
  }
}

#endif

// mode chooses the fake peer's handshake behaviour, close_payload and delay_ms go to the peer as
// given, and error is the exact text pipe_connect must return.
struct FaultCase {
  const char* mode;
  std::string close_payload;
  int delay_ms;
  std::string error;
};

TEST_F(discord_pipe, misbehaving_handshake_replies_fail_the_connect) {
  // In the refuse cases a non-empty message wins, then the code. {"code":4000,"message":""} gives
  // "4000", [] gives "Discord closed the connection", and "{" gives the parser's own text.
  const FaultCase cases[] = {
      {"partial", "", 0, "failed to fill whole buffer"},
      {"empty", "", 0,
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"garbage", "", 0,
       "parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
       "read: 'th'"},
      {"invalid-utf8", "", 0, "invalid utf-8 sequence of 1 bytes from index 13"},
      {"huge", "", 0,
       "the handshake reply announces 4294967295 bytes, more than the 65536 accepted"},
      {"refuse", "", 0, "Invalid Client ID"},
      {"refuse", R"({"code":4000})", 0, "4000"},
      {"refuse", R"({"code":4000,"message":""})", 0, "4000"},
      {"refuse", "[]", 0, "Discord closed the connection"},
      {"refuse", "{", 0,
       "parse error at line 1, column 2: syntax error while parsing object key - unexpected end "
       "of input; expected string literal"},
      {"flood", "", 0, "Discord sent 64 frames without answering the handshake"},
      {"silent", "", 0, "Discord did not answer the handshake within 150 ms"},
      {"late", "", 2000, "Discord did not answer the handshake within 150 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.close_payload);
    auto o = at();
    o.handshake = c.mode;
    o.close_payload = c.close_payload;
    o.delay_ms = c.delay_ms;
    FakeDiscord peer(o);
    // The short limit only where the peer never answers in time: every other reply must
    // arrive, however busy the machine.
    const bool times_out = c.error.starts_with("Discord did not answer");
    // 10000 ms for every peer that does answer. 150 ms only for the two that must time out; the
    // late peer's 2000 ms delay is far beyond that bound.
    DiscordPipeClient client(
        "1", ReadLimits{.reply_time = times_out ? std::chrono::milliseconds(150)
                                                : std::chrono::milliseconds(10000)});
    auto connected = pipe_connect(client);
    ASSERT_FALSE(connected.has_value());
    EXPECT_EQ(connected.error(), c.error);
  }
}

// A Discord client busy at start-up answers READY late; the connect waits as long as
// Discord's own libraries do (10 s), which this real wait of 6 s proves.
TEST_F(discord_pipe, late_ready_within_ten_seconds_connects) {
  auto o = at();
  o.handshake = "late";
  o.delay_ms = 6000;
  FakeDiscord peer(o);
  DiscordPipeClient client("1");
  // The default reply bound is 10 s, and the peer's 6000 ms delay falls inside it.
  EXPECT_EQ(client.limits.reply_time, std::chrono::seconds(10));
  auto connected = pipe_connect(client);
  EXPECT_TRUE(connected.has_value()) << connected.error();
}

TEST_F(discord_pipe, reply_length_limit_is_configurable) {
  FakeDiscord peer(at());
  // The test expects the peer's READY reply to announce more than 16 bytes, so the announced
  // length alone fails the connect.
  DiscordPipeClient client("1", ReadLimits{.max_reply_length = 16});
  auto connected = pipe_connect(client);
  ASSERT_FALSE(connected.has_value());
  EXPECT_TRUE(connected.error().starts_with("the handshake reply announces ")) << connected.error();
  EXPECT_TRUE(connected.error().ends_with(" bytes, more than the 16 accepted"))
      << connected.error();
}

#ifndef _WIN32
// Without MSG_NOSIGNAL this write would end the test process with SIGPIPE.
TEST_F(discord_pipe, write_to_a_peer_that_hung_up_fails_with_the_os_text) {
  auto& client = connected();
  peer->stop();
  // Both set and clear fail with the OS text for the broken connection, not a generic message.
  EXPECT_EQ(pipe_set_activity(client, DiscordActivity{}).error(), "Broken pipe");
  EXPECT_EQ(pipe_clear_activity(client).error(), "Broken pipe");
  EXPECT_TRUE(pipe_close(client).has_value()) << "close ignores its write";
}

#endif

TEST_F(discord_pipe, record_without_an_open_endpoint) {
  DiscordPipeClient client("1");
  // Without pipe_connect there is no endpoint. Every call fails before writing, with the same
  // text, and close reports it too instead of succeeding.
  const std::string none = "Couldn't retrieve the Discord IPC socket";
  EXPECT_EQ(pipe_set_activity(client, DiscordActivity{}).error(), none);
  EXPECT_EQ(pipe_clear_activity(client).error(), none);
  EXPECT_EQ(pipe_close(client).error(), none);
}

// Records what the framing layer hands to the endpoint.
class RecordingEndpoint final : public IpcEndpoint {
 public:
  // Both report success, so the client treats this endpoint as open without any connect.
  bool open(int) override { return true; }
  bool is_open() const override { return true; }
  // A peer that never answers: every read runs out of time.
  orvi::expected<void, IoError> read_exact(std::span<std::uint8_t>, Deadline) override {
    return orvi::unexpected(IoError{true, "timed out"});
  }
  orvi::expected<void, IoError> write_all(std::span<const std::span<const std::uint8_t>> parts,
                                          Deadline deadline) override {
    // The parts of one call are joined into one string, so writes holds one entry per write_all
    // call, whatever the number of parts.
    std::string bytes;
    for (auto p : parts) bytes.append(p.begin(), p.end());
    writes.push_back(bytes);
    // Each deadline is kept so a test can check how far ahead the framing layer set it.
    deadlines.push_back(deadline);
    // When time_out is set, the write is still recorded before it fails, so the count shows
    // whether the client tried at all.
    if (time_out) return orvi::unexpected(IoError{true, "timed out"});
    return {};
  }
  void close() override {}
  std::vector<std::string> writes;
  std::vector<Deadline> deadlines;
  bool time_out = false;
};

// A write that ran out of time may have left half a frame in the stream: nothing more goes
// out on that connection, so dropping it (close message included) waits for nothing.
TEST(discord_frame, a_timed_out_write_ends_writing_on_that_connection) {
  auto endpoint = std::make_unique<RecordingEndpoint>();
  auto& seen = *endpoint;
  // The client takes ownership of the endpoint; seen is a reference into it and stays valid only
  // while client lives.
  DiscordPipeClient client("123", {}, std::move(endpoint));
  const auto before = std::chrono::steady_clock::now();
  // The clear succeeds although every read times out, so an answer that never comes is not an
  // error.
  ASSERT_TRUE(pipe_clear_activity(client));
  ASSERT_EQ(seen.deadlines.size(), 1u);
  ASSERT_TRUE(seen.deadlines[0].has_value());
  // The write deadline must lie at least kFrameWriteLimit after the call began.
  EXPECT_GE(*seen.deadlines[0], before + kFrameWriteLimit);

  seen.time_out = true;
  const std::string timed_out =
      "Discord did not take the message within 5000 ms (it stopped reading)";
  // After the timeout, neither set nor close reaches the endpoint. That leaves two writes: the
  // clear that succeeded and the one that timed out.
  EXPECT_EQ(pipe_clear_activity(client).error(), timed_out);
  EXPECT_EQ(pipe_set_activity(client, DiscordActivity{}).error(), timed_out);
  EXPECT_TRUE(pipe_close(client).has_value());
  EXPECT_EQ(seen.writes.size(), 2u) << "only the write that timed out reached the endpoint";
}

#ifdef _WIN32
TEST(discord_frame, header_and_payload_go_out_in_one_write) {
  auto endpoint = std::make_unique<RecordingEndpoint>();
  auto& seen = *endpoint;
  DiscordPipeClient client("123", {}, std::move(endpoint));
  // The handshake goes through write_frame as a single write_all call holding the 8-byte header
  // and the JSON together.
  ASSERT_TRUE(write_frame(client, IpcOpcode::Handshake, json{{"v", 1}, {"client_id", "123"}}));
  ASSERT_EQ(seen.writes.size(), 1u);
  // \x19 is 25, the payload length. The explicit length of 8 keeps the embedded zero bytes in the
  // string.
  EXPECT_EQ(seen.writes[0], std::string("\0\0\0\0\x19\0\0\0", 8) + R"({"client_id":"123","v":1})");
}
#else
// Writing system calls this thread makes while `counting` is set, each passed on to the C
// library: the real endpoint is watched from below, whatever call it uses.
thread_local bool counting = false;
// Both counters are thread_local, so writes made on any other thread are never counted.
thread_local int write_calls = 0;
// Size of the first counted call, to compare with header plus payload.
thread_local std::size_t first_write_bytes = 0;

template <class Fn>
Fn real(const char* name) {
  // RTLD_NEXT finds the next definition after this one, the C library's, so the wrappers below
  // forward calls instead of calling themselves.
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}
void count_write(std::size_t bytes) {
  // The post-increment test records the size only on the first counted call; later calls only
  // raise write_calls.
  if (counting && write_calls++ == 0) first_write_bytes = bytes;
}
std::size_t iov_bytes(const iovec* iov, std::size_t n) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) total += iov[i].iov_len;
  return total;
}
}  // namespace

// Each wrapper counts and then forwards. Defining all four catches the endpoint whichever of these
// calls it writes with.
extern "C" ssize_t sendmsg(int fd, const msghdr* msg, int flags) {
  count_write(iov_bytes(msg->msg_iov, msg->msg_iovlen));
  return real<ssize_t (*)(int, const msghdr*, int)>("sendmsg")(fd, msg, flags);
}
extern "C" ssize_t send(int fd, const void* buf, size_t n, int flags) {
  count_write(n);
  return real<ssize_t (*)(int, const void*, size_t, int)>("send")(fd, buf, n, flags);
}
extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  count_write(n);
  return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
}
extern "C" ssize_t writev(int fd, const iovec* iov, int n) {
  count_write(iov_bytes(iov, static_cast<std::size_t>(n)));
  return real<ssize_t (*)(int, const iovec*, int)>("writev")(fd, iov, n);
}

namespace {
TEST_F(discord_pipe, header_and_payload_go_out_in_one_write) {
  auto& client = connected();
  DiscordActivity a;
  a.details = "one write";
  // Counting is switched on just before the call and off right after it, so only the writes of
  // this one frame are counted.
  write_calls = 0;
  counting = true;
  auto written = pipe_set_activity(client, a);
  counting = false;
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(write_calls, 1);
  auto frames = peer->wait_for_frames(2);
  ASSERT_EQ(frames.size(), 2u);
  // A single call of 8 + length bytes shows that header and payload went out together.
  EXPECT_EQ(first_write_bytes, 8 + frames[1]["length"].get<std::size_t>());
}

#endif

#ifndef _WIN32
// The handler does nothing; installing it without SA_RESTART is what makes SIGALRM interrupt
// blocking calls.
void on_alarm(int) {}

// Writes interrupted by a signal part-way are carried on from where they stopped. Discord
// refuses such a long text; its answer is read through the same interruptions.
TEST_F(discord_pipe, large_frame_arrives_whole_through_interrupted_writes) {
  // With validate on, the peer refuses the 4 MiB details and sends back a refusal over the same
  // connection.
  auto& client = connected("7", "echo", true);
  std::string big(4 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  DiscordActivity a;
  a.details = big;

  struct sigaction sa {
  }, old{};
  sa.sa_handler = on_alarm;  // no SA_RESTART
  ::sigaction(SIGALRM, &sa, &old);
  // The timer fires every 1000 µs, so the write is interrupted many times. The timer and the old
  // handler are restored right after the call, so later tests run without them.
  itimerval every_ms{{0, 1000}, {0, 1000}}, off{};
  ::setitimer(ITIMER_REAL, &every_ms, nullptr);
  auto written = pipe_set_activity(client, a);
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &old, nullptr);
  ASSERT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(written->kind, ActivityAnswer::Kind::refused);
  EXPECT_EQ(
      written->refusal,
      R"(child "activity" fails because [child "details" fails because ["details" length must be less than or equal to 128 characters long]])");

  peer->stop();
  auto frames = peer->frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1]["json"]["args"]["activity"]["details"], big);
}

#endif

// The refusal the validating peer gives for details shorter than 2 characters, which
// with_details("a") sends.
const std::string kShortDetails =
    R"(child "activity" fails because [child "details" fails because ["details" length must be at least 2 characters long]])";

DiscordActivity with_details(std::string details) {
  DiscordActivity a;
  a.details = std::move(details);
  return a;
}

// Each answer comes after an event, an ERROR and an echo that carry other nonces: only the
// frame with the message's own nonce decides, and every frame before it is read.
TEST_F(discord_pipe, answers_are_told_apart_by_their_nonce) {
  auto& client = connected("7", "noisy", true);
  // Two rounds show that the frames skipped in the first round leave the stream aligned for the
  // second.
  for (int round = 0; round < 2; ++round) {
    auto taken = pipe_set_activity(client, with_details("ok"));
    ASSERT_TRUE(taken.has_value()) << taken.error();
    EXPECT_EQ(taken->kind, ActivityAnswer::Kind::accepted);
    auto refused = pipe_set_activity(client, with_details("a"));
    ASSERT_TRUE(refused.has_value()) << refused.error();
    EXPECT_EQ(refused->kind, ActivityAnswer::Kind::refused);
    EXPECT_EQ(refused->refusal, kShortDetails);
    auto cleared = pipe_clear_activity(client);
    ASSERT_TRUE(cleared.has_value()) << cleared.error();
    EXPECT_EQ(cleared->kind, ActivityAnswer::Kind::accepted);
  }
}

// The peer holds its answers until the test releases them, after the client gave up
// waiting: the late answer is then the first frame the next message reads, and is skipped.
TEST_F(discord_pipe, answer_after_the_limit_counts_as_none_and_is_skipped_later) {
  auto& client = connected("7", "hold", true);
  // 50 ms ends the first wait long before the held answer is released, so the result has kind
  // none.
  client.limits.answer_time = std::chrono::milliseconds(50);
  auto unanswered = pipe_set_activity(client, with_details("ok"));
  ASSERT_TRUE(unanswered.has_value()) << unanswered.error();
  EXPECT_EQ(unanswered->kind, ActivityAnswer::Kind::none);

  // Once released, the earlier answer is the first frame the next message reads. Its nonce is not
  // this message's, so it must be skipped.
  ASSERT_TRUE(peer->release_answers());
  // Back to a generous bound, so the refusal for "a" is sure to arrive.
  client.limits.answer_time = std::chrono::seconds(60);
  auto refused = pipe_set_activity(client, with_details("a"));
  ASSERT_TRUE(refused.has_value()) << refused.error();
  EXPECT_EQ(refused->kind, ActivityAnswer::Kind::refused);
  EXPECT_EQ(refused->refusal, kShortDetails);
}

TEST_F(discord_pipe, validating_peer_refuses_what_discord_refuses) {
  auto& client = connected("7", "echo", true);
  // Builds the nested refusal text for one field: where names the child, and why gives the
  // innermost reason.
  const auto fails = [](std::string where, std::string why) {
    return R"(child "activity" fails because [)" + where + " fails because [" + why + "]]";
  };
  DiscordActivity long_state, long_label, three_buttons, crowded, fine;
  // 129 is one over the 128 limit; fine's state of exactly 128 must pass.
  long_state.state = std::string(129, 's');
  // A 33-character label, one over the 32 that fine uses.
  long_label.buttons = {{std::string(33, 'l'), "https://example.org"}};
  three_buttons.buttons = {{"a", "https://a"}, {"b", "https://b"}, {"c", "https://c"}};
  // {7, 5} puts 7 at position 0, above the 5 at position 1, which the peer refuses; fine's {5, 5}
  // passes.
  crowded.party = DiscordParty{std::nullopt, std::array<std::int32_t, 2>{7, 5}};
  fine.details = "\xF0\x9F\x98\x80";  // one emoji: two UTF-16 units, as Discord counts
  fine.state = std::string(128, 's');
  // The URL is 20 + 492 = 512 characters, beside a label of exactly 32; the test expects both
  // accepted.
  fine.buttons = {{std::string(32, 'l'), "https://example.org/" + std::string(492, 'u')}};
  fine.party = DiscordParty{std::nullopt, std::array<std::int32_t, 2>{5, 5}};
  // An empty refusal text marks a case that must be accepted.
  const std::pair<DiscordActivity, std::string> cases[] = {
      {long_state, fails(R"(child "state")",
                         R"("state" length must be less than or equal to 128 characters long)")},
      {long_label,
       fails(
           R"(child "buttons")",
           R"("buttons" at position 0 fails because [child "label" fails because ["label" length must be less than or equal to 32 characters long]])")},
      {three_buttons,
       fails(R"(child "buttons")", R"("buttons" must contain less than or equal to 2 items)")},
      {crowded,
       fails(
           R"(child "party")",
           R"(child "size" fails because ["size" at position 0 fails because ["0" must be less than or equal to 5]])")},
      {fine, ""},
  };
  for (const auto& [activity, refusal] : cases) {
    SCOPED_TRACE(refusal);
    auto answered = pipe_set_activity(client, activity);
    ASSERT_TRUE(answered.has_value()) << answered.error();
    EXPECT_EQ(answered->kind,
              refusal.empty() ? ActivityAnswer::Kind::accepted : ActivityAnswer::Kind::refused);
    EXPECT_EQ(answered->refusal, refusal);
  }
}

// Discord echoes an accepted activity, so its answer is about as long as the message.
TEST_F(discord_pipe, echo_of_a_long_activity_keeps_the_connection) {
  auto& client = connected();
  // Both sizes are above 65536, the handshake reply cap seen in the fault cases, and each echo
  // answer must still be read as accepted.
  for (std::size_t size : {70000u, 100000u}) {
    auto answered = pipe_set_activity(client, with_details(std::string(size, 'e')));
    ASSERT_TRUE(answered.has_value()) << answered.error();
    EXPECT_EQ(answered->kind, ActivityAnswer::Kind::accepted);
  }
}

// A Discord that never answers (older clients do not) but reads what it is sent is no
// broken connection, however many messages go unanswered.
TEST_F(discord_pipe, a_client_that_never_answers_keeps_the_connection) {
  auto& client = connected("7", "none");
  // 20 ms keeps the five unanswered waits short.
  client.limits.answer_time = std::chrono::milliseconds(20);
  for (int i = 0; i < 5; ++i) {
    auto sent = pipe_set_activity(client, with_details("ok " + std::to_string(i)));
    ASSERT_TRUE(sent.has_value()) << sent.error();
    EXPECT_EQ(sent->kind, ActivityAnswer::Kind::none);
  }
  ASSERT_TRUE(pipe_clear_activity(client).has_value());
  // 7 frames: the handshake, five sets and one clear.
  EXPECT_EQ(peer->wait_for_frames(7).size(), 7u) << "the handshake and every message arrived";
  auto checked = pipe_check(client);
  ASSERT_TRUE(checked.has_value()) << checked.error();
}

TEST_F(discord_pipe, a_flood_of_other_frames_ends_the_wait_for_an_answer) {
  auto& client = connected("7", "flood");
  // After 64 frames that match no nonce, the wait ends with an error instead of running to the
  // answer time.
  EXPECT_EQ(pipe_set_activity(client, with_details("ok")).error(),
            "Discord sent 64 frames that answer none of our messages");
}

TEST_F(discord_pipe, check_reads_what_came_meanwhile_and_sees_the_end_of_the_connection) {
  auto& client = connected("7", "noisy");
  ASSERT_TRUE(pipe_set_activity(client, with_details("ok")).has_value());
  EXPECT_TRUE(pipe_check(client).has_value()) << "an idle, open connection";
  // The first check succeeds on the idle, open connection; the second finds nothing new and
  // reports kind none.
  EXPECT_EQ(pipe_check(client)->kind, ActivityAnswer::Kind::none) << "nothing new came";
  peer->stop();
  // Once the peer stops, the check sees the end of the stream.
  EXPECT_EQ(pipe_check(client).error(), "Discord closed the connection");
}

#ifndef _WIN32
// A client that stops reading fills the socket's buffer: the write that no longer fits runs
// out of time, and nothing more is written on that connection.
TEST_F(discord_pipe, write_to_a_peer_that_stopped_reading_times_out) {
  auto o = at();
  o.handshake = "stall";
  peer.emplace(o);
  client.emplace("7");
  ASSERT_TRUE(pipe_connect(*client).has_value());
  // A 300 ms write limit, so the write that no longer fits gives up quickly.
  client->write_limit = std::chrono::milliseconds(300);
  // Each frame carries 64 KiB. The loop stops at the first failed write or after 1000 writes.
  const json big = {{"details", std::string(64 * 1024, 'x')}};
  PipeResult last;
  int writes = 0;
  while (last && writes < 1000) {  // a few hundred KiB fill any socket buffer
    last = write_frame(*client, IpcOpcode::Frame, big);
    ++writes;
  }
  EXPECT_EQ(last.error(), "Discord did not take the message within 300 ms (it stopped reading)")
      << "after " << writes << " writes";
}
#endif

TEST(discord_answer, refusal_text_is_the_message_else_the_code) {
  // A non-empty message string wins, else a numeric code in parentheses, else a fixed text.
  // {"message": 5, "code": "x"} has neither in a usable form, so it gives "(no reason given)".
  const std::pair<json, std::string> cases[] = {
      {{{"code", 4000}, {"message", "Bad details"}}, "Bad details"},
      {{{"code", 4000}}, "(4000)"},
      {{{"code", 4000}, {"message", ""}}, "(4000)"},
      {{{"message", 5}, {"code", "x"}}, "(no reason given)"},
      {nullptr, "(no reason given)"},
  };
  for (const auto& [data, text] : cases) EXPECT_EQ(refusal_text(data), text) << data.dump();
}

// Serves a fixed byte stream, then runs out of time as a silent peer does.
class ScriptedEndpoint final : public IpcEndpoint {
 public:
  explicit ScriptedEndpoint(std::string bytes) : bytes_(std::move(bytes)) {}
  bool open(int) override { return true; }
  bool is_open() const override { return true; }
  orvi::expected<void, IoError> read_exact(std::span<std::uint8_t> out, Deadline) override {
    // Hands out what is left, up to the buffer's size. A short copy means the stream ran dry and
    // reports a timeout, with pos_ already moved past the bytes given.
    std::size_t n = std::min(out.size(), bytes_.size() - pos_);
    std::memcpy(out.data(), bytes_.data() + pos_, n);
    pos_ += n;
    if (n < out.size()) return orvi::unexpected(IoError{true, "timed out"});
    return {};
  }
  orvi::expected<void, IoError> write_all(std::span<const std::span<const std::uint8_t>>,
                                          Deadline) override {
    return {};
  }
  void close() override {}
  // Bytes consumed so far, which shows exactly how far read_frame read.
  std::size_t taken() const { return pos_; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

TEST(discord_frame, read_frame_tells_a_silent_stream_from_a_broken_frame) {
  using Kind = FrameError::Kind;
  auto hdr = [](std::uint32_t op, std::uint32_t len) {
    auto h = frame_header(op, len);
    return std::string(h.begin(), h.end());
  };
  struct Case {
    const char* name;
    std::string stream;
    std::optional<Kind> fault;  // none: a frame is read
    std::size_t taken;
    bool skip = false;
  };
  const std::string body17(17, 'b');
  // With 16 as the largest accepted length, a 17-byte frame fails as too_long after only its
  // 8-byte header. With skip set, it is read past in full, 8 + 17 = 25 bytes, and reported as
  // skipped.
  const Case cases[] = {
      {"nothing sent", "", Kind::not_begun, 0},
      {"header cut short", hdr(1, 2).substr(0, 3), Kind::timed_out, 3},
      {"payload cut short", hdr(1, 4) + "{}", Kind::timed_out, 10},
      {"too long", hdr(1, 17) + "{}", Kind::too_long, 8},
      {"too long, read past", hdr(1, 17) + body17 + hdr(1, 0), Kind::skipped, 25, true},
      {"too long, cut short while read past", hdr(1, 17) + "{}", Kind::timed_out, 10, true},
      {"whole frame, then more", hdr(2, 2) + "{}" + hdr(1, 0), std::nullopt, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEndpoint endpoint(c.stream);
    auto frame = read_frame(endpoint, std::chrono::steady_clock::now(),
                            std::chrono::milliseconds(0), 16, c.skip);
    // taken shows exactly what was consumed: "whole frame, then more" stops at 10 and leaves the
    // next header unread.
    EXPECT_EQ(endpoint.taken(), c.taken);
    if (c.fault) {
      ASSERT_FALSE(frame.has_value());
      EXPECT_EQ(frame.error().kind, *c.fault);
    } else {
      ASSERT_TRUE(frame.has_value());
      EXPECT_EQ(frame->opcode, 2u);
      EXPECT_EQ(frame->payload, "{}");
    }
  }
}

// Only the READY dispatch ends the handshake's wait; a refusal ends it with the reason.
TEST(discord_frame, handshake_waits_for_ready_among_other_frames) {
  auto framed = [](std::uint32_t op, const json& payload) {
    const std::string text = payload.dump();
    auto h = frame_header(op, static_cast<std::uint32_t>(text.size()));
    return std::string(h.begin(), h.end()) + text;
  };
  const json ready = {{"cmd", "DISPATCH"}, {"evt", "READY"}, {"data", json::object()}};
  const json other = {{"cmd", "DISPATCH"}, {"evt", "ACTIVITY_JOIN"}};
  std::string many;
  for (int i = 0; i < 3; ++i) many += framed(1, other);
  // With max_other_frames 3, three ACTIVITY_JOIN frames before READY already fail, while the first
  // case passes over one other frame and an array. The last text shows the default 10000 ms bound,
  // even though ScriptedEndpoint reports a timeout as soon as its bytes run out.
  const std::pair<std::string, std::string> cases[] = {
      {framed(1, other) + framed(1, json::array()) + framed(1, ready), ""},
      {framed(1, {{"cmd", "DISPATCH"},
                  {"evt", "ERROR"},
                  {"data", {{"code", 4000}, {"message", "Invalid Client ID"}}}}),
       "Invalid Client ID"},
      {framed(1, {{"evt", "ERROR"}, {"data", {{"code", 4000}}}}), "4000"},
      {framed(1, other) + framed(2, {{"code", 4000}, {"message", "Bye"}}), "Bye"},
      {many + framed(1, ready), "Discord sent 3 frames without answering the handshake"},
      {framed(1, other), "Discord did not answer the handshake within 10000 ms"},
  };
  ReadLimits limits;
  limits.max_other_frames = 3;
  for (const auto& [stream, error] : cases) {
    SCOPED_TRACE(stream);
    ScriptedEndpoint endpoint(stream);
    auto connected = read_handshake(endpoint, limits);
    if (error.empty()) {
      EXPECT_TRUE(connected.has_value()) << connected.error();
    } else {
      ASSERT_FALSE(connected.has_value());
      EXPECT_EQ(connected.error(), error);
    }
  }
}

TEST(discord_nonce, uuid_v4_text_sets_version_and_variant) {
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  // All-ones input keeps every digit except the version digit, forced to 4, and the variant digit,
  // which becomes b.
  EXPECT_EQ(uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(uuid_v4_text({}), "00000000-0000-4000-8000-000000000000");
  // Byte 6, 0xcd, keeps its low nibble and becomes 4d; byte 8, 0x01, gets the variant bits and
  // becomes 81.
  EXPECT_EQ(uuid_v4_text({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67,
                          0x89, 0xab, 0xcd, 0xef}),
            "01234567-89ab-4def-8123-456789abcdef");
  auto fresh = random_uuid_v4();
  ASSERT_TRUE(fresh.has_value());
  EXPECT_TRUE(std::regex_match(*fresh, kUuidV4)) << *fresh;
}

TEST(discord_utf8, decoder_messages) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain ascii", ""},
      {"\xC3\xA9\xE2\x98\x95\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", ""},
      {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ok\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 2"},
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  // An empty message means the text is valid. Otherwise the message gives how many bytes form the
  // bad sequence and where it starts, as with index 2 for "ab\x80"; a sequence cut off by the end
  // of the text is reported as incomplete instead.
  for (const auto& [text, message] : cases) EXPECT_EQ(utf8_error(text), message) << text;
}
}  // namespace
