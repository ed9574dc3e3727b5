/*
 * Tests the services from make_event_service, make_window_service and make_app_service by calling
 * Service::handle directly, with no router. call requires a known operation to answer before
 * handle returns, and hands that answer back. SentEvents supplies the emitter, which either
 * records what it is given or refuses with a set message. The checks show that argument validation
 * comes before any event is sent or any window is looked up, and that a missing or non-string
 * label defaults to "main". They also show that every operation the grants JSON allows these
 * services is handled with exactly one answer.
 */
#include "shell/builtin_services.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/config_data.hpp"

namespace orvi::shell {
namespace {
using nlohmann::json;

// The answer of an operation the service knows; it must answer at once.
CommandResult call(Service& service, std::string_view operation, const json& args) {
  // The responder writes into this local, so an answer given after handle returns would write to a
  // dead variable. This helper only suits services that answer before returning.
  std::optional<CommandResult> answer;
  EXPECT_TRUE(service.handle(operation, args, [&](CommandResult r) { answer = std::move(r); }))
      << operation;
  EXPECT_TRUE(answer) << operation << " did not answer";
  // When no answer came, a placeholder error is returned, so the caller's checks fail instead of
  // reading an empty optional.
  return answer.value_or(command_error("no answer"));
}

struct SentEvents {
  std::vector<std::pair<std::string, json>> sent;
  std::optional<std::string> refusal;
  EmitEvent emitter() {
    // When refusal is set, it refuses with that text and records nothing; otherwise it records the
    // pair and succeeds.
    return [this](std::string_view name, const json& payload) -> expected<void, std::string> {
      if (refusal) return unexpected(*refusal);
      sent.emplace_back(name, payload);
      return {};
    };
  }
};

TEST(builtin_services, event_names_are_checked_before_anything_is_sent) {
  SentEvents events;
  auto service = make_event_service(events.emitter());
  const std::string refused =
      "invalid event name `tray menu`: only letters, digits, '-', '/', ':' and '_' are allowed";
  struct Case {
    const char* operation;
    json args;
    std::string error;
  };
  // A missing, null or non-string event gives "missing event name". A name containing a space gets
  // the character-set message, for listen, emit and emit_to alike.
  for (const auto& c : std::vector<Case>{
           {"listen", json::object(), "missing event name"},
           {"listen", json(nullptr), "missing event name"},
           {"unlisten", {{"event", 7}}, "missing event name"},
           {"emit", {{"payload", 1}}, "missing event name"},
           {"listen", {{"event", "tray menu"}}, refused},
           {"emit", {{"event", "tray menu"}}, refused},
           {"emit_to", {{"event", "tray menu"}, {"payload", 1}}, refused},
       }) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    auto result = call(*service, c.operation, c.args);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  // None of the cases reached the emitter, so validation runs before anything is sent.
  EXPECT_TRUE(events.sent.empty());
}

TEST(builtin_services, emit_hands_name_and_payload_over_and_answers_the_refusal) {
  SentEvents events;
  auto service = make_event_service(events.emitter());
  // emit and emit_to both answer null, and a missing payload is sent on as null.
  EXPECT_EQ(call(*service, "emit", {{"event", "tray:open"}, {"payload", {{"a", 1}}}}), nullptr);
  EXPECT_EQ(call(*service, "emit_to", {{"event", "window:resized"}}), nullptr);
  using Sent = std::vector<std::pair<std::string, json>>;
  EXPECT_EQ(events.sent, (Sent{{"tray:open", {{"a", 1}}}, {"window:resized", nullptr}}));

  // Once the emitter refuses, emit answers with the emitter's text unchanged.
  events.refusal = "no page";
  auto refused = call(*service, "emit", {{"event", "tray:open"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no page");
}

TEST(builtin_services, each_listen_gets_its_own_id) {
  SentEvents events;
  auto service = make_event_service(events.emitter());
  auto first = call(*service, "listen", {{"event", "tray:open"}});
  auto second = call(*service, "listen", {{"event", "tray:open"}});
  ASSERT_TRUE(first && second);
  // Two listens on the same event get different ids. Unlisten with one of them answers null, and
  // once is not handled at all.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(call(*service, "unlisten", {{"event", "tray:open"}, {"eventId", *first}}), nullptr);
  EXPECT_FALSE(service->handle("once", {{"event", "tray:open"}}, [](CommandResult) {}));
}

TEST(builtin_services, window_operations_name_their_window_and_refuse_a_missing_one) {
  std::vector<std::string> asked;
  auto service = make_window_service([&](std::string_view label) -> Window* {
    asked.emplace_back(label);
    return nullptr;
  });
  // An action, a plain query and a sized query: each looks its window up first.
  for (const char* operation : {"minimize", "is_maximized", "inner_size"}) {
    SCOPED_TRACE(operation);
    // Each lookup gets the label from args, and a null window gives "window not found".
    auto result = call(*service, operation, {{"label", "other"}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "window not found");
  }
  (void)call(*service, "close", json::object());
  (void)call(*service, "title", {{"label", 3}});
  // A missing label and a non-string label both fall back to "main", so the log holds three
  // "other" followed by two "main".
  EXPECT_EQ(asked, (std::vector<std::string>{"other", "other", "other", "main", "main"}));
  // The window service does not handle set_size.
  EXPECT_FALSE(service->handle("set_size", json::object(), [](CommandResult) {}));
}

TEST(builtin_services, the_theme_names_dark_or_light_before_any_window_is_touched) {
  int looked_up = 0;
  auto service = make_window_service([&](std::string_view) -> Window* {
    ++looked_up;
    return nullptr;
  });
  // A missing, unknown, non-string or null theme is refused before the lookup is called, which
  // looked_up staying 0 confirms.
  for (const json& args : {json::object(), json{{"theme", "sepia"}}, json{{"theme", true}},
                           json{{"theme", nullptr}}}) {
    SCOPED_TRACE(args.dump());
    auto result = call(*service, "set_theme", args);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "invalid args `theme`: expected \"dark\" or \"light\"");
  }
  EXPECT_EQ(looked_up, 0);
  for (const char* theme : {"dark", "light"}) {
    auto result = call(*service, "set_theme", {{"theme", theme}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "window not found");
  }
  // Each valid theme costs exactly one lookup.
  EXPECT_EQ(looked_up, 2);
}
// Reads the allow map from the grants JSON and calls every operation it lists for these services,
// each with empty args. Each call must be handled and must answer exactly once, even when the
// answer is an error.
TEST(builtin_services, every_operation_granted_to_them_has_code) {
  SentEvents events;
  std::unique_ptr<Service> services[] = {
      make_window_service([](std::string_view) -> Window* { return nullptr; }),
      make_event_service(events.emitter()), make_app_service(build_app_context({}))};
  // allow maps a service name to the list of its operation names.
  const json allowed = json::parse(config_data::kGrantsJson).at("allow");
  for (const auto& service : services) {
    const std::string name(service->name());
    ASSERT_TRUE(allowed.contains(name)) << name;
    for (const auto& operation : allowed.at(name)) {
      SCOPED_TRACE(name + "." + operation.get<std::string>());
      int answers = 0;
      EXPECT_TRUE(service->handle(operation.get<std::string>(), json::object(),
                                  [&](CommandResult) { ++answers; }));
      EXPECT_EQ(answers, 1);
    }
  }
}
}  // namespace
}  // namespace orvi::shell
