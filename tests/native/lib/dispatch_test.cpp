/*
 * Drives single commands through the dispatch test helper on a fresh FakeApp and checks four
 * things: whether the name was taken, how many answers came, what the answer held, and any exit
 * code set.
 */
#include <gtest/gtest.h>

#include "fake_app.hpp"

using nlohmann::json;
using orvi::test::dispatch;
using orvi::test::FakeApp;

namespace {
// Records a failure unless exactly an error came back, then returns an empty string so the
// caller's comparison fails too instead of reading an absent error.
std::string rejection(const orvi::test::Answer& a) {
  EXPECT_TRUE(a.result.has_value());
  EXPECT_FALSE(a.result->has_value());
  return a.result->has_value() ? "" : a.result->error();
}
}  // namespace

TEST(dispatch, unknown_names_are_not_answered) {
  FakeApp app;
  using namespace std::string_literals;
  // Near misses of real names stay unknown: a case change, a trailing space, the empty name, and
  // an embedded NUL, which the s suffix keeps inside the string.
  for (std::string name :
       {"Discord_connect"s, "quit_app "s, ""s, "get_ping"s, "discord_connect\0x"s}) {
    SCOPED_TRACE(name);
    auto a = dispatch(app, name, json::object());
    EXPECT_FALSE(a.dispatched);
    EXPECT_EQ(a.answers, 0);
  }
  // An unknown name must not reach the exit path either.
  EXPECT_FALSE(app.exit_code);
}

// The texts the page meets are in the contract table (command_contract_test.cpp); these are
// the bodies and payloads only the native side sees.
TEST(dispatch, argument_rejections_carry_the_whole_text) {
  struct Row {
    std::string command;
    orvi::app::ArgumentBody body;
    std::string expected;
  };
  // Each message wraps the inner reason with the key and command name; an array or RawBytes body
  // fails before any payload is read.
  const Row rows[] = {
      {"discord_connect", json::array({"123"}),
       "invalid args `appId` for command `discord_connect`: command discord_connect missing "
       "required key appId"},
      {"discord_connect", orvi::app::RawBytes{1, 2, 3},
       "invalid args `appId` for command `discord_connect`: command discord_connect expected a "
       "value for key appId but the IPC call used a bytes payload"},
      {"discord_set_activity", json{{"payload", json::object()}},
       "invalid args `payload` for command `discord_set_activity`: missing field `buttons`"},
      {"discord_set_activity", json{{"payload", json{{"buttons", nullptr}}}},
       "invalid args `payload` for command `discord_set_activity`: invalid type: null, expected a "
       "sequence"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    // A new app for each row, so no state carries over between rows.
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
    // A fresh app has no Discord connection, so every body, bytes included, answers false.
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
  // The exit code is already set when dispatch returns.
  EXPECT_EQ(app.exit_code, 0);
}
