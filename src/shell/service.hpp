#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "common/command_result.hpp"
#include "common/expected.hpp"
#include "shell/app_context.hpp"

namespace orvi::shell {
// What a shell service may use of the shell. Every member is called on the main thread,
// except `post`, which any thread may call to run work on the main thread.
struct ServiceHost {
  std::function<void(std::function<void()>)> post;
  // Sends an event to every page: name (letters, digits, '-', '/', ':', '_') and payload.
  std::function<void(std::string_view event, nlohmann::json payload)> emit;
  // Ends the window loop with this code (queued).
  std::function<void(int code)> request_exit;
  // Releases what must not outlive the process image (the single-instance socket) before
  // an exec or an exit.
  std::function<void()> release_before_exec;
};

using Responder = std::function<void(CommandResult)>;

// One operation in a service's table: its name and what it does with the arguments; it
// answers through `respond` exactly once, now or later.
template <class S>
struct Operation {
  std::string_view name;
  void (*run)(S& service, const nlohmann::json& args, Responder respond);
};

// Runs the operation of that name from the table; false, answering nothing, for any other.
template <class S>
bool run_operation(S& service, std::span<const Operation<S>> table, std::string_view name,
                   const nlohmann::json& args, Responder respond) {
  for (const auto& operation : table) {
    if (operation.name != name) continue;
    operation.run(service, args, std::move(respond));
    return true;
  }
  return false;
}

// One shell service ("window", "http", "updater", ...). The bridge has already checked the
// grant table before `handle` runs. `handle` answers through `respond` exactly once, on
// the main thread, now or later; it returns false for an operation it does not know (the
// bridge then answers "<service>.<operation> not found" and `respond` must not be called).
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Called once while the application is built, in registration order, before any window
  // exists; `host` and `context` outlive the service. An error ends start-up with
  // "error while running <product>: <text>" and exit code 101.
  virtual expected<void, std::string> start(ServiceHost& host, const AppContext& context) {
    (void)host;
    (void)context;
    return {};
  }
  virtual bool handle(std::string_view operation, const nlohmann::json& args,
                      Responder respond) = 0;
};
}  // namespace orvi::shell
