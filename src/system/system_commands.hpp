#pragma once
#include <string>

#include "common/command_result.hpp"
#include "system/system_state.hpp"

namespace orvi::system {
CommandResult get_processes(SystemState& state);
CommandResult get_system_stats(SystemState& state);
CommandResult get_window_title(const std::string& process_name);
CommandResult get_ping_ms();
}  // namespace orvi::system
