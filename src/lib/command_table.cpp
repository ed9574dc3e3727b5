/*
 * Turns the bridge's command calls into jobs on one CommandWorker, which every copy of the
 * returned handler shares and keeps alive; the handler returns what queue returns.
 */
#include "lib/command_table.hpp"

#include <memory>
#include <string>

namespace orvi::app {
shell::CommandHandler command_table(StateRegistry& states, CommandWorker::Post post,
                                    std::function<void(int)> exit) {
  auto worker = std::make_shared<CommandWorker>(states, std::move(post), std::move(exit));
  return [worker](std::string_view name, const nlohmann::json& args, shell::Responder&& respond) {
    return worker->queue(std::string(name), args, std::move(respond));
  };
}
}  // namespace orvi::app
