#include "system/system_commands.hpp"

// Placeholder bodies until the system reader lands.
namespace orvi::system {
CommandResult get_processes(SystemState& state) {
  std::lock_guard guard(state.lock);
  return nlohmann::ordered_json::array();
}
CommandResult get_system_stats(SystemState& state) {
  std::lock_guard guard(state.lock);
  return nlohmann::ordered_json{{"cpuPercent", 0.0}, {"ramUsedMb", 0}, {"ramTotalMb", 0},
                                {"ramPercent", 0.0}, {"hostname", "unknown"}, {"username", "user"}};
}
CommandResult get_window_title(const std::string&) { return nullptr; }
CommandResult get_ping_ms() { return nullptr; }
}  // namespace orvi::system
