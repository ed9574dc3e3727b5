#pragma once
#include <string>
#include <string_view>

#include "common/command_result.hpp"
#include "system/system_state.hpp"

namespace orvi::system {
CommandResult get_processes(SystemState& state);
CommandResult get_system_stats(SystemState& state);
CommandResult get_window_title(const std::string& process_name);
CommandResult get_ping_ms();

// A 32-bit float as a JSON value that json_text writes as the shortest text reading back as
// the same float (null when not finite).
nlohmann::ordered_json float_json(float value);
// Full Unicode lower-casing (final sigma included) in the root locale.
std::string unicode_lower(std::string_view text);
}  // namespace orvi::system
