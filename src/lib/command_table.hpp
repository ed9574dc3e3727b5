#pragma once
#include <functional>

#include "common/state_registry.hpp"
#include "lib/command_worker.hpp"
#include "shell/bridge_router.hpp"

namespace orvi::app {
// The way the bridge reaches the program's own commands: each queued on one command worker
// that lives as long as the handler. Answers and the exit that `quit_app` asks for go
// through `post`.
shell::CommandHandler command_table(StateRegistry& states, CommandWorker::Post post,
                                    std::function<void(int code)> exit);
}  // namespace orvi::app
