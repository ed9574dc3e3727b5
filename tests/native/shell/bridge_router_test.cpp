/*
 * Tests BridgeRouter and the script text that bridge_script and event_script produce. The router
 * takes a page's JSON message of cmd, args and key. It either refuses the message or passes it on:
 * names of the form "plugin:service|operation" go through the app context's grants to a registered
 * Service, and plain names go to the commands handler. A wrong key, a foreign page or a malformed
 * message is refused before any handler runs. RecordingService shows which calls reached service
 * code, and Answers collects every result handed to the responder so the tests can count them.
 */
#include "shell/bridge_router.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/bridge_script.hpp"

namespace orvi::shell {
namespace {
using nlohmann::json;
// The key the router is built with; the refusal test derives its near misses from it.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A service that records every call that reaches its code.
class RecordingService : public Service {
 public:
  explicit RecordingService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  // Returns false for "title" to mark the operation as unknown, and keeps the responder for
  // "restart" to answer later. Any other operation is answered twice, so the tests can show that
  // only the first answer gets through.
  bool handle(std::string_view operation, const json& args, Responder respond) override {
    calls.push_back({std::string(operation), args});
    if (operation == "title") return false;  // allowed, but this service does not know it
    if (operation == "restart") {            // answers later
      pending = std::move(respond);
      return true;
    }
    respond(nlohmann::ordered_json(std::string(operation)));
    respond(nlohmann::ordered_json("second answer"));  // must not reach the page
    return true;
  }
  struct Call {
    std::string operation;
    json args;
  };
  std::vector<Call> calls;
  // Holds the responder kept from "restart"; the test calls it twice to show that only one answer
  // reaches the page.
  Responder pending;

 private:
  std::string name_;
};

struct Answers {
  std::vector<CommandResult> got;
  // The lambda captures this, so the Answers must stay alive for as long as the router may still
  // call the responder, including for later answers.
  Responder responder() {
    return [this](CommandResult r) { got.push_back(std::move(r)); };
  }
  std::string error() const {
    // Gives the message only when exactly one error arrived. Otherwise it returns a placeholder
    // that no expected message matches, so a double answer or a success fails the comparison.
    return got.size() == 1 && !got[0] ? got[0].error() : "<no single error>";
  }
};

struct Fixture {
  // Its grants decide which plugin operations the router lets through.
  AppContext ctx = build_app_context({});
  RecordingService window{"window"}, process{"process"};
  std::vector<std::string> commands;
  // ctx is declared above router, so its grants are built before the router takes them.
  BridgeRouter router{ctx.grants, "main", kKey};
  Fixture() {
    router.add_service(window);
    router.add_service(process);
    // The handler claims only get_ping_ms, records its arguments as compact JSON and answers 42.
    // Returning false for any other name makes the router report it as not found.
    router.set_commands([this](std::string_view name, const json& args, Responder&& respond) {
      if (name != "get_ping_ms") return false;
      commands.push_back("get_ping_ms" + args.dump());
      respond(nlohmann::ordered_json(42));
      return true;
    });
  }
  // own_page goes straight to route; false means a message from a page that is not the
  // application's.
  Answers send(json message, bool own_page = true) {
    Answers a;
    router.route(message, own_page, a.responder());
    return a;
  }
};

// By default every message carries the right key and an empty args object.
json msg(std::string cmd, json args = json::object(), std::string key = kKey) {
  return {{"cmd", std::move(cmd)}, {"args", std::move(args)}, {"key", std::move(key)}};
}

TEST(bridge_router, own_commands_reach_the_handler_with_their_arguments) {
  Fixture f;
  auto a = f.send(msg("get_ping_ms", {{"x", 1}}));
  ASSERT_EQ(a.got.size(), 1u);
  ASSERT_TRUE(a.got[0]);
  EXPECT_EQ(*a.got[0], 42);
  EXPECT_EQ(f.commands, std::vector<std::string>{"get_ping_ms{\"x\":1}"});
}

TEST(bridge_router, a_message_without_args_gives_the_handler_an_empty_object) {
  Fixture f;
  f.send({{"cmd", "get_ping_ms"}, {"key", kKey}});
  EXPECT_EQ(f.commands, std::vector<std::string>{"get_ping_ms{}"});
}

TEST(bridge_router, names_that_match_nothing_are_not_found_as_sent) {
  Fixture f;
  // Matching is exact and case-sensitive, and a name without '|' is not taken as a plugin call. So
  // each of these is reported as a command, with its name exactly as sent.
  for (const char* name : {"Get_ping_ms", "get_ping_ms ", "", "plugin:window", "plugin:"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(f.send(msg(name)).error(), std::string("Command ") + name + " not found");
  }
  EXPECT_TRUE(f.commands.empty());
}

TEST(bridge_router, allowed_plugin_operations_reach_the_service_once) {
  Fixture f;
  auto a = f.send(msg("plugin:window|minimize", {{"label", "main"}}));
  ASSERT_EQ(a.got.size(), 1u);
  EXPECT_EQ(*a.got[0], "minimize");
  ASSERT_EQ(f.window.calls.size(), 1u);
  EXPECT_EQ(f.window.calls[0].args, (json{{"label", "main"}}));
}

TEST(bridge_router, refused_plugin_operations_never_run_service_code) {
  Fixture f;
  struct Row {
    const char* cmd;
    const char* text;
  };
  // The refusal names service.operation even for a service that is not registered (fs) and for an
  // empty operation, and it comes before any service code runs.
  const Row rows[] = {
      {"plugin:window|set_size", "window.set_size not allowed"},
      {"plugin:window|maximize", "window.maximize not allowed"},
      {"plugin:window|unminimize", "window.unminimize not allowed"},
      {"plugin:process|exit", "process.exit not allowed"},
      {"plugin:fs|read_file", "fs.read_file not allowed"},
      {"plugin:window|", "window. not allowed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cmd);
    EXPECT_EQ(f.send(msg(row.cmd)).error(), row.text);
  }
  EXPECT_TRUE(f.window.calls.empty());
  EXPECT_TRUE(f.process.calls.empty());
}

TEST(bridge_router, allowed_but_unknown_operations_are_not_found) {
  Fixture f;
  // title passes the grants and reaches the service, which returns false. So exactly one call is
  // recorded and the router reports "not found".
  EXPECT_EQ(f.send(msg("plugin:window|title")).error(), "window.title not found");
  EXPECT_EQ(f.window.calls.size(), 1u);
  // Allowed by the grants, but no such service is registered.
  EXPECT_EQ(f.send(msg("plugin:http|fetch")).error(), "http.fetch not found");
}

TEST(bridge_router, a_later_answer_arrives_once) {
  Fixture f;
  Answers a;
  // show makes the service answer twice, but only the first answer reaches a.got.
  f.router.route(msg("plugin:window|show"), true, a.responder());  // answers twice, one passes
  EXPECT_EQ(a.got.size(), 1u);
  f.window.calls.clear();
  Answers later;
  f.router.route(msg("plugin:process|restart"), true, later.responder());
  EXPECT_TRUE(later.got.empty());
  // The first later answer, null, is delivered and the second, 1, is dropped, so got holds one
  // null.
  f.process.pending(nlohmann::ordered_json(nullptr));
  f.process.pending(nlohmann::ordered_json(1));
  ASSERT_EQ(later.got.size(), 1u);
  EXPECT_TRUE(later.got[0]->is_null());
}

TEST(bridge_router, wrong_keys_other_pages_and_malformed_messages_are_refused) {
  Fixture f;
  std::string near(kKey);
  // Same length as the key with only the last character changed. Together with the empty key and
  // the key with one extra character, this shows that both length and content are compared.
  near.back() = '0';
  EXPECT_EQ(f.send(msg("get_ping_ms", json::object(), near)).error(),
            "invoke refused: invalid key");
  EXPECT_EQ(f.send(msg("get_ping_ms", json::object(), "")).error(), "invoke refused: invalid key");
  EXPECT_EQ(f.send(msg("get_ping_ms", json::object(), std::string(kKey) + "0")).error(),
            "invoke refused: invalid key");
  EXPECT_EQ(f.send(msg("plugin:window|minimize"), false).error(),
            "invoke refused: the page is not the application's");
  // A message that is not an object, a missing key, or a cmd or key of the wrong JSON type each
  // gives the malformed message; args alone may be missing, as an earlier test shows.
  for (const json& bad :
       {json(nullptr), json("get_ping_ms"), json::array(), json{{"cmd", "get_ping_ms"}},
        json{{"cmd", 5}, {"key", kKey}}, json{{"cmd", "get_ping_ms"}, {"key", 5}}}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_EQ(f.send(bad).error(), "invoke refused: malformed message");
  }
  EXPECT_TRUE(f.commands.empty());
  EXPECT_TRUE(f.window.calls.empty());
}

TEST(bridge_script, carries_the_key_and_render_mode_and_event_calls_are_plain_json) {
  // The script must carry the key as a quoted JSON string and the render mode as an enumerable
  // property, with neither placeholder left in.
  auto script = bridge_script(kKey, "software");
  EXPECT_NE(script.find(std::string("\"") + kKey + "\""), std::string::npos);
  EXPECT_NE(script.find(R"("render", { value: "software", enumerable: true })"), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
  EXPECT_EQ(script.find("@RENDER@"), std::string::npos);
  // Event scripts check that window.__ORVI__ exists and pass the name and payload as compact JSON.
  // nlohmann::json sorts object keys, so height is written before width.
  EXPECT_EQ(event_script("tray:pause", nullptr),
            "window.__ORVI__&&window.__ORVI__.__dispatch(\"tray:pause\",null);");
  EXPECT_EQ(event_script("window:resized", json{{"height", 2}, {"width", 1}}),
            "window.__ORVI__&&window.__ORVI__.__dispatch(\"window:resized\",{\"height\":2,"
            "\"width\":1});");
}
}  // namespace
}  // namespace orvi::shell
