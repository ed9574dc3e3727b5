#include "discord/discord_commands.hpp"

#include <gtest/gtest.h>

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

// The peer holds every answer until released, which happens only after the commands
// returned: one missing answer leaves the command a success, and the late answer, read by
// the idle check, shows Discord listening, so the next message gets the full wait again.
TEST_F(discord_answers, a_missed_answer_is_no_failure_and_a_late_one_clears_it) {
  auto& discord = peer("hold");
  state().read_limits.answer_time = std::chrono::milliseconds(50);
  ASSERT_EQ(run("discord_connect", kConnect), CommandResult(nullptr));
  EXPECT_EQ(run("discord_set_activity", details("a")), CommandResult(nullptr))
      << "its refusal is held back";

  ASSERT_TRUE(discord.release_answers());
  auto& limits = state().client->limits;
  limits.answer_time = std::chrono::seconds(60);
  limits.silent_answer_time = std::chrono::milliseconds(0);
  EXPECT_EQ(run("discord_is_connected"), CommandResult(true));
  EXPECT_EQ(run("discord_set_activity", details("b")),
            error("Discord refused the activity: child \"activity\" fails because [child "
                  "\"details\" fails because [\"details\" length must be at least 2 characters "
                  "long]]"));
  EXPECT_EQ(run("discord_set_activity", details("ab")), CommandResult(nullptr));
}

// A Discord client that hangs after three activities: it neither reads nor answers. The
// second unanswered set fails and drops the connection, long before its buffer fills.
TEST_F(discord_answers, a_client_that_stops_answering_is_dropped_at_the_second_miss) {
  FakeDiscordOptions o;
  o.dir = tmp.path();
  o.stall_after = 3;
  fake.emplace(o);
  state().read_limits.answer_time = std::chrono::seconds(60);
  ASSERT_EQ(run("discord_connect", kConnect), CommandResult(nullptr));
  for (const char* text : {"one", "two", "three"}) {
    ASSERT_EQ(run("discord_set_activity", details(text)), CommandResult(nullptr));
  }
  state().client->limits.answer_time = std::chrono::milliseconds(100);
  EXPECT_EQ(run("discord_set_activity", details("four")), CommandResult(nullptr));
  EXPECT_EQ(run("discord_set_activity", details("five")),
            error("Discord IPC error: Discord did not answer the last 2 messages (it stopped "
                  "listening)"));
  EXPECT_EQ(run("discord_is_connected"), CommandResult(false));
}

TEST_F(discord_answers, close_or_end_of_stream_while_waiting_drops_the_connection) {
  const struct {
    const char* answers;
    std::string close_payload;
    std::string error;
  } cases[] = {
      {"close", R"({"code":1000,"message":"Discord is closing"})",
       "Discord IPC error: Discord is closing"},
      {"close", R"({"code":1000})", "Discord IPC error: 1000"},
      {"hangup", "", "Discord IPC error: failed to fill whole buffer"},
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
