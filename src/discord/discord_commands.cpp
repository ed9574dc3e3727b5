#include "discord/discord_commands.hpp"

#include <fmt/format.h>

// Each body holds the state's lock for its whole run, pipe traffic included, and answers
// only after releasing it (the guard ends with the scope).
namespace orvi::discord {
namespace {
// Takes the held client out; it is closed with a last close message and dropped.
void drop_client(DiscordState& state) {
  if (auto old = std::exchange(state.client, std::nullopt)) (void)pipe_close(*old);
}

// A broken connection is dropped; a refusal keeps it, as Discord does.
CommandResult answer_or_drop(DiscordState& state, AnswerResult answered) {
  if (!answered) {
    drop_client(state);
    return command_error(format_ipc_error(std::move(answered.error())));
  }
  if (answered->kind == ActivityAnswer::Kind::refused) {
    return command_error("Discord refused the activity: " + answered->refusal);
  }
  return nullptr;  // accepted, or not answered yet: a late answer is read by the next command
}
}  // namespace

std::string format_ipc_error(std::string error) {
  return fmt::format("Discord IPC error: {}", error);
}

CommandResult discord_connect(DiscordState& state, const std::string& app_id) {
  std::lock_guard guard(state.lock);
  drop_client(state);
  DiscordPipeClient client(app_id, state.read_limits);
  client.write_limit = state.write_limit;
  if (auto connected = pipe_connect(client); !connected) {
    return command_error(fmt::format("Could not reach Discord. Is the desktop app running? ({})",
                                     connected.error()));
  }
  state.client.emplace(std::move(client));
  return nullptr;
}

CommandResult discord_disconnect(DiscordState& state) {
  std::lock_guard guard(state.lock);
  drop_client(state);
  return nullptr;
}

// A held connection is looked at first, without waiting: one that Discord has closed or
// stopped reading is dropped and answered as a failed write would be, so a quit or hung
// client is seen even while nothing is sent; a refusal that came late is answered here.
CommandResult discord_is_connected(DiscordState& state) {
  std::lock_guard guard(state.lock);
  if (!state.client) return false;
  auto answered = pipe_check(*state.client);
  if (!answered || answered->kind == ActivityAnswer::Kind::refused) {
    return answer_or_drop(state, std::move(answered));
  }
  return true;
}

CommandResult discord_set_activity(DiscordState& state, const ActivityPayload& payload) {
  std::lock_guard guard(state.lock);
  if (!state.client) return command_error("Not connected to Discord");
  return answer_or_drop(state, pipe_set_activity(*state.client, build_discord_activity(payload)));
}

CommandResult discord_clear_activity(DiscordState& state) {
  std::lock_guard guard(state.lock);
  if (!state.client) return command_error("Not connected to Discord");
  return answer_or_drop(state, pipe_clear_activity(*state.client));
}
}  // namespace orvi::discord
