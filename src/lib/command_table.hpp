#pragma once
#include <functional>

#include "common/state_registry.hpp"
#include "lib/command_worker.hpp"
#include "shell/bridge_router.hpp"

namespace orvi::app {
// The table the bridge routes the program's own commands through: every command of the
// contract, each queued on one command worker that lives as long as the table. Answers
// and the exit that `quit_app` asks for go through `post`.
shell::CommandTable command_table(StateRegistry& states, CommandWorker::Post post,
                                  std::function<void(int code)> exit);
}  // namespace orvi::app
