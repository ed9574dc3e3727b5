#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_app.hpp"
#include "fake_discord_peer.hpp"
#include "lib/command_worker.hpp"
#include "main_loop.hpp"

namespace {
using nlohmann::json;
using orvi::CommandResult;

// A Discord command waiting on a slow Discord holds only the Discord commands behind it: the
// system figures asked after it answer first, and the Discord commands keep their order.
TEST(command_lanes, a_slow_discord_holds_no_system_command) {
  orvi::test::FakeApp app;
  orvi::test::MainLoop main;
  orvi::test::TempFolder tmp;
  orvi::test::DiscordRuntimeDir runtime(tmp.str());
  orvi::test::FakeDiscordOptions o;
  o.dir = tmp.path();
  o.answers = "hold";  // until the test releases them
  orvi::test::FakeDiscord peer(o);
  // The send waits for its answer, as long as that takes.
  app.state<orvi::discord::DiscordState>().read_limits.answer_time = std::chrono::seconds(60);
  orvi::app::CommandWorker worker(app.states(), main.post(), [](int) {});
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    return [&order, what](CommandResult r) {
      order.push_back(r.has_value() ? what : what + " failed: " + r.error());
    };
  };
  worker.queue("discord_connect", json{{"appId", "42"}}, note("connect"));
  ASSERT_TRUE(main.run_until([&] { return order.size() == 1; }));
  const json payload = {{"payload", {{"details", "slow"}, {"buttons", json::array()}}}};
  worker.queue("discord_set_activity", payload, note("set"));
  worker.queue("discord_is_connected", json::object(), note("is_connected"));
  ASSERT_EQ(peer.wait_for_frames(2).size(), 2u) << "the send is written and waits";
  worker.queue("get_system_stats", json::object(), note("stats"));
  worker.queue("get_window_title", json{{"processName", "nothing.exe"}}, note("title"));
  ASSERT_TRUE(main.run_until([&] { return order.size() == 3; }));
  ASSERT_TRUE(peer.release_answers());
  ASSERT_TRUE(main.run_until([&] { return order.size() == 5; }));
  EXPECT_EQ(order, (std::vector<std::string>{"connect", "stats", "title", "set", "is_connected"}));
}
}  // namespace
