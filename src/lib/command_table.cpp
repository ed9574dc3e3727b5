#include "lib/command_table.hpp"

#include <memory>
#include <string>

namespace orvi::app {
shell::CommandTable command_table(StateRegistry& states, CommandWorker::Post post,
                                  std::function<void(int)> exit) {
  auto worker = std::make_shared<CommandWorker>(states, std::move(post), std::move(exit));
  shell::CommandTable table;
  for (const Command& command : commands()) {
    std::string name(command.name);
    table.emplace(name, [worker, name](const nlohmann::json& args, shell::Responder respond) {
      worker->queue(name, args, std::move(respond));
    });
  }
  return table;
}
}  // namespace orvi::app
