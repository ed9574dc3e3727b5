#pragma once
#include <string>

#include "common/command_result.hpp"
#include "discord/activity_payload.hpp"
#include "discord/discord_state.hpp"

namespace orvi::discord {
CommandResult discord_connect(DiscordState& state, const std::string& app_id);
CommandResult discord_disconnect(DiscordState& state);
CommandResult discord_is_connected(DiscordState& state);
CommandResult discord_set_activity(DiscordState& state, const ActivityPayload& payload);
CommandResult discord_clear_activity(DiscordState& state);

// "Discord IPC error: {}" with the text of what broke the connection.
std::string format_ipc_error(std::string error);
}  // namespace orvi::discord
