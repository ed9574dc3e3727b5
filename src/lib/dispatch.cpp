/*
 * Holds the program's command table and the bodies behind it. Each body reads its arguments from
 * the request's JSON, fetches its managed state through the app handle and returns the Discord or
 * system module's result. find_command looks a name up in order, run_command runs the body and
 * hands its result to the responder once, and dispatch_command combines the two. Argument errors
 * come back as command errors whose text is built by invalid_args.
 */
#include "lib/dispatch.hpp"

#include <fmt/format.h>

#include <string_view>

#include "discord/activity_payload.hpp"
#include "discord/discord_commands.hpp"
#include "system/system_commands.hpp"

namespace orvi::app {
namespace {
using nlohmann::json;

// For key "appId", command "discord_connect" and message "x" this gives: invalid args `appId` for
// command `discord_connect`: x.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

// The argument under `key`, or the shell's rejection text for it.
expected<const json*, std::string> argument(const CommandRequest& request, std::string_view key) {
  // A bytes payload has no keys, so every keyed read fails on it.
  if (std::holds_alternative<RawBytes>(request.body)) {
    return unexpected(invalid_args(
        key, request.name,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    request.name, key)));
  }
  const json& body = std::get<json>(request.body);
  // A body that is not an object, such as an array or null, gets the same missing-key text as an
  // absent key.
  if (!body.is_object()) {
    return unexpected(invalid_args(
        key, request.name, fmt::format("command {} missing required key {}", request.name, key)));
  }
  auto it = body.find(key);
  if (it == body.end()) {
    return unexpected(invalid_args(
        key, request.name, fmt::format("command {} missing required key {}", request.name, key)));
  }
  // Points into request.body, so it is valid only while the request's body stays unchanged.
  return &*it;
}

expected<std::string, std::string> text_argument(const CommandRequest& request,
                                                 std::string_view key) {
  auto value = argument(request, key);
  if (!value) return unexpected(value.error());
  if (!(*value)->is_string()) {
    return unexpected(
        invalid_args(key, request.name, discord::invalid_type_message(**value, "a string")));
  }
  return (*value)->get<std::string>();
}

CommandResult quit_app(CommandRequest& request) {
  // exit_now runs only when the handle reports that the loop has already stopped; the worker's
  // Handle never reports that.
  if (!request.app.request_exit(0)) request.app.exit_now(0);
  return nullptr;
}

CommandResult discord_connect(CommandRequest& request) {
  auto app_id = text_argument(request, "appId");
  if (!app_id) return command_error(app_id.error());
  return discord::discord_connect(request.app.state<discord::DiscordState>(), *app_id);
}

CommandResult discord_disconnect(CommandRequest& request) {
  return discord::discord_disconnect(request.app.state<discord::DiscordState>());
}

CommandResult discord_is_connected(CommandRequest& request) {
  return discord::discord_is_connected(request.app.state<discord::DiscordState>());
}

CommandResult discord_set_activity(CommandRequest& request) {
  auto value = argument(request, "payload");
  if (!value) return command_error(value.error());
  auto payload = discord::read_activity_payload(**value);
  // The payload reader's own text is wrapped with the key and the command name.
  if (!payload) return command_error(invalid_args("payload", request.name, payload.error()));
  return discord::discord_set_activity(request.app.state<discord::DiscordState>(), *payload);
}

CommandResult discord_clear_activity(CommandRequest& request) {
  return discord::discord_clear_activity(request.app.state<discord::DiscordState>());
}

CommandResult get_processes(CommandRequest& request) {
  return system::get_processes(request.app.state<system::SystemState>());
}

CommandResult get_system_stats(CommandRequest& request) {
  return system::get_system_stats(request.app.state<system::SystemState>());
}

CommandResult get_window_title(CommandRequest& request) {
  auto process_name = text_argument(request, "processName");
  if (!process_name) return command_error(process_name.error());
  return system::get_window_title(*process_name);
}

CommandResult get_ping_ms(CommandRequest&) {
  return system::get_ping_ms();
}

// Entries without a lane run on Lane::system, the default in Command.
constexpr Command kCommands[] = {
    {"quit_app", quit_app},
    {"discord_connect", discord_connect, Lane::discord},
    {"discord_disconnect", discord_disconnect, Lane::discord},
    {"discord_is_connected", discord_is_connected, Lane::discord},
    {"discord_set_activity", discord_set_activity, Lane::discord},
    {"discord_clear_activity", discord_clear_activity, Lane::discord},
    {"get_processes", get_processes},
    {"get_system_stats", get_system_stats},
    {"get_window_title", get_window_title},
    {"get_ping_ms", get_ping_ms},
};
}  // namespace

std::span<const Command> commands() {
  return kCommands;
}

const Command* find_command(std::string_view name, std::span<const Command> table) {
  // The search runs in table order and the first match wins, so a duplicated name would hide the
  // later entry.
  for (const auto& command : table)
    if (command.name == name) return &command;
  return nullptr;
}

void run_command(const Command& command, CommandRequest& request) {
  CommandResult result = command.run(request);
  // A moved-from std::function is left in an unspecified state, so it is set to nullptr
  // explicitly; a second run_command on this request then calls nothing.
  auto respond = std::move(request.respond);
  request.respond = nullptr;
  // A request without a responder still runs its body, and the result is dropped.
  if (respond) respond(std::move(result));
}

bool dispatch_command(CommandRequest& request, std::span<const Command> table) {
  const Command* command = find_command(request.name, table);
  if (!command) return false;
  run_command(*command, request);
  return true;
}
}  // namespace orvi::app
