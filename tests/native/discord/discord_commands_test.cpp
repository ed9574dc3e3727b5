#include "discord/discord_commands.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fake_app.hpp"
#include "fake_discord_peer.hpp"
#ifdef _WIN32
#include "common/win32_text.hpp"
#endif

namespace {
using nlohmann::json;
using orvi::CommandResult;
using orvi::test::DiscordRuntimeDir;
using orvi::test::FakeDiscord;
using orvi::test::FakeDiscordOptions;
using orvi::test::TempFolder;

constexpr const char* kPeerQuits = "<Discord quits>";
#ifdef _WIN32
// The system's text for a write to a pipe whose server has closed it.
const std::string kPeerGone = orvi::win32::error_text(ERROR_NO_DATA);
#else
const std::string kPeerGone = "Broken pipe";
#endif
const std::string kUnreachable = "Could not reach Discord. Is the desktop app running? (";

struct Step {
  const char* command;
  json body;
  CommandResult answer;
};

CommandResult error(std::string text) {
  return orvi::unexpected(std::move(text));
}

// One frame the peer got, in short: "<connection> <kind> <payload>", the set/clear messages
// shown by their activity only (nonce and pid are checked elsewhere).
std::string summary(const json& f) {
  std::string conn = std::to_string(f["connection"].get<int>());
  int op = f["opcode"];
  if (op == 0) return conn + " handshake " + f["text"].get<std::string>();
  if (op == 2) return conn + " close " + f["text"].get<std::string>();
  return conn + " set " + f["json"]["args"]["activity"].dump();
}

const json kPlaying = {{"payload", {{"details", "Playing"}, {"buttons", json::array()}}}};
const json kConnect = {{"appId", "42"}};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> frames;
};

TEST(discord_commands, state_table) {
  const std::string hs = R"(handshake {"client_id":"42","v":1})";
  const Scenario scenarios[] = {
      {"set and clear before any connect",
       {{"discord_set_activity", kPlaying, error("Not connected to Discord")},
        {"discord_clear_activity", json::object(), error("Not connected to Discord")},
        {"discord_is_connected", json::object(), false},
        {"discord_disconnect", json::object(), nullptr}},
       {}},
      {"connect, set, clear, disconnect twice",
       {{"discord_connect", kConnect, nullptr},
        {"discord_is_connected", json::array(), true},
        {"discord_set_activity", kPlaying, nullptr},
        {"discord_clear_activity", json::object(), nullptr},
        {"discord_disconnect", json::object(), nullptr},
        {"discord_is_connected", json::object(), false},
        {"discord_disconnect", json::object(), nullptr},
        {"discord_set_activity", kPlaying, error("Not connected to Discord")}},
       {"1 " + hs, R"(1 set {"details":"Playing"})", "1 set null", "1 close {}"}},
      {"connect while connected closes the old pipe first",
       {{"discord_connect", kConnect, nullptr},
        {"discord_connect", kConnect, nullptr},
        {"discord_set_activity", kPlaying, nullptr}},
       {"1 " + hs, "1 close {}", "2 " + hs, R"(2 set {"details":"Playing"})"}},
      {"Discord quits during a run",
       {{"discord_connect", kConnect, nullptr},
        {"discord_set_activity", kPlaying, nullptr},
        {kPeerQuits, nullptr, nullptr},
        {"discord_set_activity", kPlaying, error("Discord IPC error: " + kPeerGone)},
        {"discord_is_connected", json::object(), false},
        {"discord_clear_activity", json::object(), error("Not connected to Discord")}},
       {"1 " + hs, R"(1 set {"details":"Playing"})"}},
      {"a quit Discord is seen without a write",
       {{"discord_connect", kConnect, nullptr},
        {"discord_set_activity", kPlaying, nullptr},
        {"discord_is_connected", json::object(), true},
        {kPeerQuits, nullptr, nullptr},
        {"discord_is_connected", json::object(),
         error("Discord IPC error: Discord closed the connection")},
        {"discord_is_connected", json::object(), false},
        {"discord_set_activity", kPlaying, error("Not connected to Discord")}},
       {"1 " + hs, R"(1 set {"details":"Playing"})"}},
      {"clear after Discord quit drops the connection too",
       {{"discord_connect", kConnect, nullptr},
        {kPeerQuits, nullptr, nullptr},
        {"discord_clear_activity", json::object(), error("Discord IPC error: " + kPeerGone)},
        {"discord_is_connected", json::object(), false}},
       {"1 " + hs}},
      {"a failed connect leaves the state empty",
       {{"discord_connect", kConnect, nullptr},
        {kPeerQuits, nullptr, nullptr},
        {"discord_connect", kConnect,
         error(kUnreachable + "Couldn't connect to the Discord IPC socket)")},
        {"discord_is_connected", json::object(), false}},
       {"1 " + hs}},
  };
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    TempFolder tmp;
    DiscordRuntimeDir runtime(tmp.str());
    FakeDiscordOptions o;
    o.dir = tmp.path();
    FakeDiscord peer(o);
    orvi::test::FakeApp app;
    for (const auto& step : s.steps) {
      SCOPED_TRACE(step.command);
      if (step.command == std::string(kPeerQuits)) {
        peer.stop();
        continue;
      }
      auto answer = orvi::test::dispatch(app, step.command, step.body);
      ASSERT_TRUE(answer.dispatched);
      ASSERT_EQ(answer.answers, 1);
      EXPECT_EQ(*answer.result, step.answer);
    }
    peer.stop();  // logs what was written before this point
    std::vector<std::string> frames;
    for (const auto& f : peer.frames()) frames.push_back(summary(f));
    EXPECT_EQ(frames, s.frames);
  }
}

class discord_connect_failure : public ::testing::Test {
 protected:
  FakeDiscordOptions mode(std::string handshake) {
    FakeDiscordOptions o;
    o.dir = tmp.path();
    o.handshake = std::move(handshake);
    return o;
  }
  TempFolder tmp;
  DiscordRuntimeDir runtime{tmp.str()};
  orvi::test::FakeApp app;
};

TEST_F(discord_connect_failure, refusal_is_reported_with_the_peers_message) {
  FakeDiscord refusing(mode("refuse"));
  auto answer = orvi::test::dispatch(app, "discord_connect", kConnect);
  EXPECT_EQ(*answer.result, error(kUnreachable + "Invalid Client ID)"));
  EXPECT_EQ(*orvi::test::dispatch(app, "discord_is_connected", json::object()).result, false);
  EXPECT_EQ(*orvi::test::dispatch(app, "discord_set_activity", kPlaying).result,
            error("Not connected to Discord"));
}

// The state's handshake limit stands in for the 5 s one, so the test does not wait 5 s.
TEST_F(discord_connect_failure,
       silent_peer_times_out_and_its_pipe_is_closed_without_close_message) {
  FakeDiscord silent(mode("silent"));
  auto& state = app.state<orvi::discord::DiscordState>();
  state.read_limits.reply_time = std::chrono::milliseconds(100);
  auto answer = orvi::test::dispatch(app, "discord_connect", kConnect);
  EXPECT_EQ(*answer.result,
            error(kUnreachable + "Discord did not answer the handshake within 100 ms)"));
  EXPECT_FALSE(state.client.has_value());
  EXPECT_TRUE(state.lock.try_lock()) << "the lock is released on the failure path";
  state.lock.unlock();

  // The peer sees the pipe end with only the handshake on it.
  EXPECT_TRUE(silent.wait_for_closed(1));
  auto frames = silent.frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]["opcode"], 0);
}

TEST_F(discord_connect_failure, peer_hanging_up_after_handshake_fails_the_first_write) {
  FakeDiscord hangup(mode("hangup"));
  EXPECT_EQ(*orvi::test::dispatch(app, "discord_connect", kConnect).result, CommandResult(nullptr));
  ASSERT_TRUE(hangup.wait_for_closed(1));
  EXPECT_EQ(*orvi::test::dispatch(app, "discord_set_activity", kPlaying).result,
            error("Discord IPC error: " + kPeerGone));
  EXPECT_EQ(*orvi::test::dispatch(app, "discord_is_connected", json::object()).result, false);
}
// Discord's answers to set and clear, over a real socket to the fake peer.
class discord_answers : public ::testing::Test {
 protected:
  FakeDiscord& peer(std::string answers, std::string close_payload = "") {
    FakeDiscordOptions o;
    o.dir = tmp.path();
    o.answers = std::move(answers);
    o.validate = true;
    o.close_payload = std::move(close_payload);
    fake.emplace(o);
    // Far above the peer's answer time, so a loaded machine cannot make an answer late.
    state().read_limits.answer_time = std::chrono::seconds(60);
    return *fake;
  }
  CommandResult run(const char* command, const json& body = json::object()) {
    return *orvi::test::dispatch(app, command, body).result;
  }
  static json details(std::string text) {
    return {{"payload", {{"details", std::move(text)}, {"buttons", json::array()}}}};
  }
  orvi::discord::DiscordState& state() { return app.state<orvi::discord::DiscordState>(); }
  TempFolder tmp;
  DiscordRuntimeDir runtime{tmp.str()};
  std::optional<FakeDiscord> fake;
  orvi::test::FakeApp app;
};

TEST_F(discord_answers, a_refusal_answers_discords_message_and_keeps_the_connection) {
  auto& discord = peer("echo");
  ASSERT_EQ(run("discord_connect", kConnect), CommandResult(nullptr));
  EXPECT_EQ(run("discord_set_activity", details("a")),
            error("Discord refused the activity: child \"activity\" fails because [child "
                  "\"details\" fails because [\"details\" length must be at least 2 characters "
                  "long]]"));
  EXPECT_EQ(run("discord_is_connected"), CommandResult(true));
  EXPECT_EQ(run("discord_set_activity", details("ab")), CommandResult(nullptr));
  discord.stop();
  std::vector<std::string> frames;
  for (const auto& f : discord.frames()) frames.push_back(summary(f));
  EXPECT_EQ(frames,
            (std::vector<std::string>{R"(1 handshake {"client_id":"42","v":1})",
                                      R"(1 set {"details":"a"})", R"(1 set {"details":"ab"})"}));
}

// A refusal that comes after the send returned is told by the next look at the connection,
// with Discord's reason; the connection stays, as with a refusal in time.
TEST_F(discord_answers, a_late_refusal_is_told_by_the_next_look_and_keeps_the_connection) {
  FakeDiscordOptions o;
  o.dir = tmp.path();
  o.validate = true;
  o.answer_delay_ms = 300;
  fake.emplace(o);
  state().read_limits.answer_time = std::chrono::milliseconds(20);  // far below the delay
  ASSERT_EQ(run("discord_connect", kConnect), CommandResult(nullptr));
  EXPECT_EQ(run("discord_set_activity", details("a")), CommandResult(nullptr));
  CommandResult looked = true;
  EXPECT_TRUE(orvi::test::FakeDiscordLog::wait_until([&] {
    looked = run("discord_is_connected");
    return looked != CommandResult(true);
  }));
  EXPECT_EQ(looked, error("Discord refused the activity: child \"activity\" fails because [child "
                          "\"details\" fails because [\"details\" length must be at least 2 "
                          "characters long]]"));
  EXPECT_EQ(run("discord_is_connected"), CommandResult(true));
  EXPECT_EQ(run("discord_set_activity", details("ab")), CommandResult(nullptr));
}

// A refusal of a message that a later one has replaced says nothing of what Discord shows.
TEST_F(discord_answers, a_late_refusal_of_a_replaced_message_is_not_told) {
  auto& discord = peer("hold");
  state().read_limits.answer_time = std::chrono::milliseconds(20);
  ASSERT_EQ(run("discord_connect", kConnect), CommandResult(nullptr));
  EXPECT_EQ(run("discord_set_activity", details("a")), CommandResult(nullptr));
  EXPECT_EQ(run("discord_set_activity", details("ab")), CommandResult(nullptr));
  ASSERT_TRUE(discord.release_answers());
  state().client->limits.answer_time = std::chrono::seconds(60);
  EXPECT_EQ(run("discord_set_activity", details("abc")), CommandResult(nullptr))
      << "both late answers were read on the way to this one's";
  EXPECT_EQ(run("discord_is_connected"), CommandResult(true));
}

#ifdef _WIN32
// A named pipe cannot tell what its server has not read: the evidence is a full pipe, whose
// write does not go out in time, so the texts are long enough to fill it.
constexpr std::size_t kPad = 64 * 1024;
constexpr const char* kStoppedReading =
    "Discord IPC error: Discord did not take the message within 300 ms (it stopped reading)";
#else
constexpr std::size_t kPad = 0;
constexpr const char* kStoppedReading =
    "Discord IPC error: Discord has read nothing of what was sent for 300 ms (it stopped "
    "reading)";
#endif

// The peer's manners over a session of sends, each the next text: a slow, silent or
// rate-limited Discord that reads on keeps its connection and gets every text; one that
// stops reading or closes is dropped. Durations are scaled down (the peer's and our bound
// of unread time); the real bound has a test of its own below.
TEST_F(discord_answers, slow_is_not_dead_and_dead_is_seen) {
  auto with = [](auto set) {
    FakeDiscordOptions o;
    set(o);
    return o;
  };
  const struct {
    const char* manner;
    FakeDiscordOptions peer;
    const char* error;  // empty: any text of a broken connection
  } manners[] = {
      {"answers late", with([](auto& o) { o.answer_delay_ms = 250; }), ""},
      {"never answers", with([](auto& o) { o.answers = "none"; }), ""},
      {"holds answers like a rate limiter", with([](auto& o) { o.rate_limit = "5/2000"; }), ""},
      {"stops reading", with([](auto& o) { o.stall_after = 3; }), kStoppedReading},
      {"closes", with([](auto& o) { o.hangup_after = 3; }), ""},
  };
  constexpr int kTexts = 30;
  for (auto m : manners) {
    SCOPED_TRACE(m.manner);
    TempFolder folder;
    DiscordRuntimeDir here(folder.str());
    m.peer.dir = folder.path();
    FakeDiscord discord(m.peer);
    orvi::test::FakeApp session;
    auto& discord_state = session.state<orvi::discord::DiscordState>();
    discord_state.read_limits.answer_time = std::chrono::milliseconds(20);
    discord_state.read_limits.unread_time = std::chrono::milliseconds(300);
    discord_state.write_limit = std::chrono::milliseconds(300);
    auto send = [&](int i) {
      const std::string text = "text " + std::to_string(i);
      return *orvi::test::dispatch(session, "discord_set_activity",
                                   details(i < 3 ? text : text + std::string(kPad, '.')))
                  .result;
    };
    ASSERT_EQ(*orvi::test::dispatch(session, "discord_connect", kConnect).result,
              CommandResult(nullptr));
    const bool dies = std::string(m.manner) == "stops reading" || std::string(m.manner) == "closes";
    if (!dies) {
      for (int i = 0; i < kTexts; ++i) ASSERT_EQ(send(i), CommandResult(nullptr)) << i;
      EXPECT_EQ(discord.wait_for_frames(1 + kTexts).size(), 1u + kTexts);
      EXPECT_EQ(*orvi::test::dispatch(session, "discord_is_connected", json::object()).result,
                CommandResult(true));
      continue;
    }
    for (int i = 0; i < 3; ++i) ASSERT_EQ(send(i), CommandResult(nullptr)) << i;
    ASSERT_EQ(discord.wait_for_frames(4).size(), 4u);
    // From here the peer neither reads nor answers (or has gone): sends and looks go on
    // until one fails.
    CommandResult last = nullptr;
    int i = 3;
    const auto since = std::chrono::steady_clock::now();
    EXPECT_TRUE(orvi::test::FakeDiscordLog::wait_until([&] {
      last = i % 2 ? send(i)
                   : *orvi::test::dispatch(session, "discord_is_connected", json::object()).result;
      ++i;
      return last != CommandResult(nullptr) && last != CommandResult(true);
    }));
    if (*m.error) {
      EXPECT_EQ(last, error(m.error));
      EXPECT_GE(std::chrono::steady_clock::now() - since, std::chrono::milliseconds(300))
          << "not before the bound";
    } else {
      EXPECT_TRUE(last == error("Discord IPC error: " + kPeerGone) ||
                  last == error("Discord IPC error: Discord closed the connection"))
          << (last ? last->dump() : last.error());
    }
    EXPECT_EQ(*orvi::test::dispatch(session, "discord_is_connected", json::object()).result,
              CommandResult(false));
  }
}

#ifndef _WIN32
// The real bound, at the runner's pace of one command a second: a Discord that stopped
// reading is an error once what it was sent has lain unread for 10 s, and within 15 s.
TEST_F(discord_answers, a_client_that_stopped_reading_is_an_error_within_fifteen_seconds) {
  FakeDiscordOptions o;
  o.dir = tmp.path();
  o.stall_after = 0;  // reads the first activity, answers nothing, reads no more
  fake.emplace(o);
  ASSERT_EQ(run("discord_connect", kConnect), CommandResult(nullptr));
  ASSERT_EQ(run("discord_set_activity", details("first")), CommandResult(nullptr));
  ASSERT_EQ(fake->wait_for_frames(2).size(), 2u);
  using std::chrono::steady_clock;
  const auto unread_from = steady_clock::now();
  CommandResult last = run("discord_set_activity", details("unread"));
  for (int i = 0; last == CommandResult(nullptr) || last == CommandResult(true); ++i) {
    if (steady_clock::now() - unread_from > std::chrono::seconds(40)) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the pace, not a wait for a result
    last = i % 2 ? run("discord_set_activity", details("text " + std::to_string(i)))
                 : run("discord_is_connected");
  }
  const auto took = steady_clock::now() - unread_from;
  EXPECT_EQ(last, error("Discord IPC error: Discord has read nothing of what was sent for 10000 "
                        "ms (it stopped reading)"));
  EXPECT_GE(took, std::chrono::seconds(10));
  EXPECT_LE(took, std::chrono::seconds(15));
}
#endif

TEST_F(discord_answers, close_or_end_of_stream_while_waiting_drops_the_connection) {
  const struct {
    const char* answers;
    std::string close_payload;
    std::string error;
  } cases[] = {
      {"close", R"({"code":1000,"message":"Discord is closing"})",
       "Discord IPC error: Discord is closing"},
      {"close", R"({"code":1000})", "Discord IPC error: 1000"},
      {"hangup", "", "Discord IPC error: Discord closed the connection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    peer(c.answers, c.close_payload);
    ASSERT_EQ(run("discord_connect", kConnect), CommandResult(nullptr));
    EXPECT_EQ(run("discord_set_activity", details("ab")), error(c.error));
    EXPECT_EQ(run("discord_is_connected"), CommandResult(false));
    EXPECT_EQ(run("discord_clear_activity"), error("Not connected to Discord"));
  }
}
}  // namespace
