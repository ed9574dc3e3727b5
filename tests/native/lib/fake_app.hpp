/*
 * Provides an in-process application for command tests. FakeApp owns a state registry that manages
 * the Discord and system states from construction, and it stores the code passed to request_exit
 * instead of exiting. dispatch builds a CommandRequest against such an app and records each
 * answer, so a test sees whether dispatch_command took the command, how often it answered and the
 * last result.
 */
#pragma once
#include <optional>

#include "discord/discord_state.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_request.hpp"
#include "lib/dispatch.hpp"
#include "system/system_state.hpp"

namespace orvi::test {
// An in-process application: the two managed states and a recorded exit request.
class FakeApp : public app::AppHandle {
 public:
  FakeApp() {
    registry_.manage<discord::DiscordState>();
    registry_.manage<system::SystemState>();
  }
  StateRegistry& states() override { return registry_; }
  // Always accepts the request. The code stays in exit_code for the test to inspect.
  bool request_exit(int code) override {
    exit_code = code;
    return true;
  }
  // abort ends the process at once, which meets the [[noreturn]] promise without a real shutdown.
  [[noreturn]] void exit_now(int) override { std::abort(); }
  std::optional<int> exit_code;

 private:
  StateRegistry registry_;
};

struct Answer {
  bool dispatched = false;
  int answers = 0;
  std::optional<CommandResult> result;
};

inline Answer dispatch(app::AppHandle& app, std::string name, app::ArgumentBody body) {
  Answer answer;
  // answer is a local captured by reference, so only answers given while dispatch_command runs are
  // recorded.
  app::CommandRequest request{std::move(name), std::move(body), app, [&](CommandResult r) {
                                // Counting every call lets a test detect a command that answered
                                // more than once. result keeps only the last answer.
                                ++answer.answers;
                                answer.result = std::move(r);
                              }};
  // Stores dispatch_command's verdict apart from any answer.
  answer.dispatched = app::dispatch_command(request);
  return answer;
}
}  // namespace orvi::test
