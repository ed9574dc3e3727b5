// The contract table (tests/contracts/commands.json) against the real answers: each case
// goes the program's own way, through the bridge router, the program's command table and
// its command worker, and back through the main loop; its answer is compared as the text
// the page's bridge script receives. The interface's stand-ins run the same table.
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <set>

#include "common/json_text.hpp"
#include "fake_app.hpp"
#include "fake_discord_peer.hpp"
#include "lib/command_table.hpp"
#include "shell/app_context.hpp"
#include "shell/bridge_router.hpp"
#include "shell/main_thread.hpp"

namespace {
using nlohmann::json;
using nlohmann::ordered_json;
constexpr const char* kKey = "contract-key";

// One program's command side, meeting the Discord client a case asks for.
class Program {
 public:
  explicit Program(const std::string& discord) {
    router_.set_commands(orvi::app::command_table(app_.states(), orvi::shell::post_to_main,
                                                  [this](int code) { exits_.push_back(code); }));
    if (discord == "absent") return;
    orvi::test::FakeDiscordOptions o;
    o.dir = tmp_.path();
    peer_.emplace(o);
    if (discord == "running") return;
    EXPECT_EQ(send("discord_connect", {{"appId", "42"}}), R"({"ok":true,"value":null})");
    if (discord == "quit") peer_->stop();
  }

  // The answer's text, or a note that no single answer came. The main loop runs until the
  // answer is in (a minute at most, for a worker that hangs), then whatever else is due.
  std::string send(const std::string& cmd, const json& args) {
    std::vector<std::string> answers;
    router_.route({{"cmd", cmd}, {"args", args}, {"key", kKey}}, true,
                  [&](orvi::CommandResult r) { answers.push_back(orvi::shell::reply_text(r)); });
    bool hung = false;
    const guint guard = g_timeout_add_seconds(
        60, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &hung);
    while (answers.empty() && !hung) g_main_context_iteration(nullptr, TRUE);
    if (!hung) g_source_remove(guard);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return answers.size() == 1 ? answers[0] : std::to_string(answers.size()) + " answers";
  }
  std::vector<int> exits_;

 private:
  orvi::test::TempFolder tmp_;
  orvi::test::DiscordRuntimeDir runtime_{tmp_.str()};
  std::optional<orvi::test::FakeDiscord> peer_;
  orvi::test::FakeApp app_;
  orvi::shell::AppContext context_ = orvi::shell::build_app_context({});
  orvi::shell::BridgeRouter router_{context_.grants, "main", kKey};
};

TEST(command_contract, native_answers_are_the_tables) {
  std::ifstream file(ORVI_COMMAND_CONTRACT);
  ASSERT_TRUE(file) << ORVI_COMMAND_CONTRACT;
  const auto table = ordered_json::parse(file);
  std::set<std::string> named;
  for (const auto& c : table.at("cases")) {
    SCOPED_TRACE(c.dump());
    Program program(c.value("discord", "absent"));
    const auto text = program.send(c.at("cmd"), json::parse(c.at("args").dump()));
    if (c.contains("pattern"))
      EXPECT_TRUE(std::regex_search(text, std::regex(c.at("pattern").get<std::string>()))) << text;
    else
      EXPECT_EQ(text, orvi::json_text(c.at("answer")));
    named.insert(c.at("cmd").get<std::string>());
  }
  for (const auto& command : orvi::app::commands())
    EXPECT_TRUE(named.contains(std::string(command.name))) << command.name << " has no case";
}
}  // namespace
