#include "lib/dispatch.hpp"

#include "common/format.hpp"
#include <string_view>

#include "discord/activity_payload.hpp"
#include "discord/discord_commands.hpp"
#include "system/system_commands.hpp"

namespace orvi::app {
namespace {
using nlohmann::json;

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
  return orvi::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

// The argument under `key`, or the shell's rejection text for it.
expected<const json*, std::string> argument(const CommandRequest& request, std::string_view key) {
  if (std::holds_alternative<RawBytes>(request.body)) {
    return unexpected(invalid_args(
        key, request.name,
        orvi::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    request.name, key)));
  }
  const json& body = std::get<json>(request.body);
  if (!body.is_object()) {
    return unexpected(invalid_args(
        key, request.name, orvi::format("command {} missing required key {}", request.name, key)));
  }
  auto it = body.find(key);
  if (it == body.end()) {
    return unexpected(invalid_args(
        key, request.name, orvi::format("command {} missing required key {}", request.name, key)));
  }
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
  if (!request.app.request_exit(0)) request.app.exit_now(0);
  return nullptr;
}

CommandResult run(CommandRequest& request) {
  const std::string& name = request.name;
  auto& app = request.app;
  if (name == "quit_app") return quit_app(request);
  if (name == "discord_connect") {
    auto app_id = text_argument(request, "appId");
    if (!app_id) return command_error(app_id.error());
    return discord::discord_connect(app.state<discord::DiscordState>(), *app_id);
  }
  if (name == "discord_disconnect")
    return discord::discord_disconnect(app.state<discord::DiscordState>());
  if (name == "discord_is_connected")
    return discord::discord_is_connected(app.state<discord::DiscordState>());
  if (name == "discord_set_activity") {
    auto value = argument(request, "payload");
    if (!value) return command_error(value.error());
    auto payload = discord::read_activity_payload(**value);
    if (!payload) return command_error(invalid_args("payload", name, payload.error()));
    return discord::discord_set_activity(app.state<discord::DiscordState>(), *payload);
  }
  if (name == "discord_clear_activity")
    return discord::discord_clear_activity(app.state<discord::DiscordState>());
  if (name == "get_processes") return system::get_processes(app.state<system::SystemState>());
  if (name == "get_system_stats")
    return system::get_system_stats(app.state<system::SystemState>());
  if (name == "get_window_title") {
    auto process_name = text_argument(request, "processName");
    if (!process_name) return command_error(process_name.error());
    return system::get_window_title(*process_name);
  }
  return system::get_ping_ms();  // the only name left
}

constexpr std::string_view kCommands[] = {
    "quit_app",           "discord_connect",        "discord_disconnect", "discord_is_connected",
    "discord_set_activity", "discord_clear_activity", "get_processes",      "get_system_stats",
    "get_window_title",   "get_ping_ms"};
}  // namespace

bool dispatch_command(CommandRequest& request) {
  bool known = false;
  for (auto name : kCommands) known = known || name == request.name;
  if (!known) return false;
  CommandResult result = run(request);
  auto respond = std::move(request.respond);
  request.respond = nullptr;
  if (respond) respond(std::move(result));
  return true;
}
}  // namespace orvi::app
