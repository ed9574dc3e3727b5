#include "discord/discord_commands.hpp"

// Placeholder bodies until the pipe client lands: they answer as a machine without Discord.
namespace orvi::discord {
CommandResult discord_connect(DiscordState& state, const std::string&) {
  std::lock_guard guard(state.lock);
  return command_error("Could not reach Discord. Is the desktop app running? (not available yet)");
}
CommandResult discord_disconnect(DiscordState& state) {
  std::lock_guard guard(state.lock);
  return nullptr;
}
CommandResult discord_is_connected(DiscordState& state) {
  std::lock_guard guard(state.lock);
  return false;
}
CommandResult discord_set_activity(DiscordState& state, const ActivityPayload&) {
  std::lock_guard guard(state.lock);
  return command_error("Not connected to Discord");
}
CommandResult discord_clear_activity(DiscordState& state) {
  std::lock_guard guard(state.lock);
  return command_error("Not connected to Discord");
}
}  // namespace orvi::discord
