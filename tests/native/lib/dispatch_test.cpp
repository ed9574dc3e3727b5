#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "fake_discord_peer.hpp"

using nlohmann::json;
using orvi::test::dispatch;
using orvi::test::FakeApp;

namespace {
std::string rejection(const orvi::test::Answer& a) {
  EXPECT_TRUE(a.result.has_value());
  EXPECT_FALSE(a.result->has_value());
  return a.result->has_value() ? "" : a.result->error();
}
}  // namespace

TEST(dispatch, unknown_names_are_not_answered) {
  FakeApp app;
  using namespace std::string_literals;
  for (std::string name :
       {"Discord_connect"s, "quit_app "s, ""s, "get_ping"s, "discord_connect\0x"s}) {
    SCOPED_TRACE(name);
    auto a = dispatch(app, name, json::object());
    EXPECT_FALSE(a.dispatched);
    EXPECT_EQ(a.answers, 0);
  }
  EXPECT_FALSE(app.exit_code);
}

TEST(dispatch, argument_rejections_carry_the_whole_text) {
  struct Row {
    std::string command;
    orvi::app::ArgumentBody body;
    std::string expected;
  };
  const Row rows[] = {
      {"discord_connect", json::object(),
       "invalid args `appId` for command `discord_connect`: command discord_connect missing "
       "required key appId"},
      {"discord_connect", json{{"appId", 5}},
       "invalid args `appId` for command `discord_connect`: invalid type: integer `5`, expected "
       "a string"},
      {"discord_connect", json::array({"123"}),
       "invalid args `appId` for command `discord_connect`: command discord_connect missing "
       "required key appId"},
      {"discord_connect", orvi::app::RawBytes{1, 2, 3},
       "invalid args `appId` for command `discord_connect`: command discord_connect expected a "
       "value for key appId but the IPC call used a bytes payload"},
      {"get_window_title", json{{"processName", nullptr}},
       "invalid args `processName` for command `get_window_title`: invalid type: null, expected "
       "a string"},
      {"get_window_title", json{{"processName", json::array()}},
       "invalid args `processName` for command `get_window_title`: invalid type: sequence, "
       "expected a string"},
      {"discord_set_activity", json{{"payload", json::object()}},
       "invalid args `payload` for command `discord_set_activity`: missing field `buttons`"},
      {"discord_set_activity", json{{"payload", json{{"buttons", nullptr}}}},
       "invalid args `payload` for command `discord_set_activity`: invalid type: null, expected a "
       "sequence"},
      {"discord_set_activity", json::object(),
       "invalid args `payload` for command `discord_set_activity`: command discord_set_activity "
       "missing required key payload"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    FakeApp app;
    auto a = dispatch(app, row.command, row.body);
    EXPECT_TRUE(a.dispatched);
    EXPECT_EQ(a.answers, 1);
    EXPECT_EQ(rejection(a), row.expected);
  }
}

TEST(dispatch, commands_without_keys_ignore_the_body) {
  for (orvi::app::ArgumentBody body :
       {orvi::app::ArgumentBody{json::object()}, orvi::app::ArgumentBody{json{{"extra", 1}}},
        orvi::app::ArgumentBody{json::array({1, 2})}, orvi::app::ArgumentBody{json("text")},
        orvi::app::ArgumentBody{orvi::app::RawBytes{0xff}}}) {
    FakeApp app;
    auto a = dispatch(app, "discord_is_connected", body);
    ASSERT_TRUE(a.dispatched);
    ASSERT_EQ(a.answers, 1);
    ASSERT_TRUE(a.result->has_value());
    EXPECT_EQ(**a.result, false);
  }
}

TEST(dispatch, quit_app_queues_exit_zero_and_answers_null) {
  FakeApp app;
  auto a = dispatch(app, "quit_app", json::object());
  EXPECT_TRUE(a.dispatched);
  EXPECT_EQ(a.answers, 1);
  ASSERT_TRUE(a.result->has_value());
  EXPECT_TRUE((*a.result)->is_null());
  EXPECT_EQ(app.exit_code, 0);
}

// The one table: the ten names of the contract, each reaching its own body, answered with
// its whole text. Ping and quit are left to their own tests (network, exit).
TEST(dispatch, every_command_of_the_table_answers_with_its_own_body) {
  std::vector<std::string_view> names;
  for (const auto& command : orvi::app::commands()) names.push_back(command.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{
                       "quit_app", "discord_connect", "discord_disconnect", "discord_is_connected",
                       "discord_set_activity", "discord_clear_activity", "get_processes",
                       "get_system_stats", "get_window_title", "get_ping_ms"}));
  for (auto name : names) EXPECT_EQ(orvi::app::find_command(name)->name, name);

  orvi::test::TempFolder no_discord;
  orvi::test::DiscordRuntimeDir runtime(no_discord.str());
  const json playing = {{"payload", {{"details", "x"}, {"buttons", json::array()}}}};
  struct Row {
    const char* name;
    json body;
    std::string answer;  // the JSON text of the value, or "error: " and the error text
  };
  const Row rows[] = {
      {"discord_connect",
       {{"appId", "42"}},
       "error: Could not reach Discord. Is the desktop app running? (Couldn't connect to the "
       "Discord IPC socket)"},
      {"discord_disconnect", json::object(), "null"},
      {"discord_is_connected", json::object(), "false"},
      {"discord_set_activity", playing, "error: Not connected to Discord"},
      {"discord_clear_activity", json::object(), "error: Not connected to Discord"},
      {"get_window_title", {{"processName", "no such/name"}}, "null"},
  };
  FakeApp app;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto a = dispatch(app, row.name, row.body);
    ASSERT_TRUE(a.dispatched);
    ASSERT_EQ(a.answers, 1);
    EXPECT_EQ(*a.result ? (*a.result)->dump() : "error: " + a.result->error(), row.answer);
  }
  auto processes = dispatch(app, "get_processes", json::object());
  ASSERT_TRUE(processes.result->has_value());
  EXPECT_TRUE((*processes.result)->is_array());
  auto stats = dispatch(app, "get_system_stats", json::object());
  ASSERT_TRUE(stats.result->has_value());
  std::vector<std::string> keys;
  for (const auto& [key, value] : (*stats.result)->items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"cpuPercent", "ramUsedMb", "ramTotalMb", "ramPercent",
                                            "hostname", "username"}));
}
