/*
 * Routes one page message to a plug-in service or to the program's commands, and turns results
 * into the reply text the page reads. route wraps the responder so it answers once, then refuses
 * in order: a foreign page, a non-object, a missing or non-string cmd or key, and a key that does
 * not match. A plugin:service|operation name goes through the grant check and the service map; any
 * other name goes to the command handler. Every refusal or miss is answered as a command error.
 */
#include "shell/bridge_router.hpp"

#include <fmt/format.h>

#include "common/json_text.hpp"
#include "shell/invoke_key.hpp"

namespace orvi::shell {
Responder answer_once(Responder respond) {
  // The slot is shared by every copy of the returned function, so the first call through any copy
  // uses up the responder for all of them.
  auto slot = std::make_shared<Responder>(std::move(respond));
  return [slot](CommandResult result) {
    if (!*slot) return;
    // The responder is moved out and the slot cleared before the call, so a call made from inside
    // r finds the slot empty.
    auto r = std::move(*slot);
    *slot = nullptr;
    r(std::move(result));
  };
}

std::string reply_text(const CommandResult& result) {
  // ordered_json keeps ok as the first key, for example {"ok":true,"value":3} or
  // {"ok":false,"error":"..."}.
  nlohmann::ordered_json envelope;
  if (result) {
    envelope["ok"] = true;
    envelope["value"] = *result;
  } else {
    envelope["ok"] = false;
    envelope["error"] = result.error();
  }
  // Floats as their shortest text (the system figures), which dump() does not always give.
  return json_text(envelope);
}

void BridgeRouter::route(const nlohmann::json& message, bool from_own_page,
                         Responder respond) const {
  respond = answer_once(std::move(respond));
  if (!from_own_page)
    return respond(command_error("invoke refused: the page is not the application's"));
  if (!message.is_object()) return respond(command_error("invoke refused: malformed message"));
  const auto cmd = message.find("cmd"), key = message.find("key");
  if (cmd == message.end() || !cmd->is_string() || key == message.end() || !key->is_string())
    return respond(command_error("invoke refused: malformed message"));
  if (!keys_equal(key->get_ref<const std::string&>(), key_))
    return respond(command_error("invoke refused: invalid key"));
  const std::string& name = cmd->get_ref<const std::string&>();
  // A message without args gets a shared static empty object.
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const auto args_it = message.find("args");
  const nlohmann::json& args = args_it == message.end() ? kEmpty : *args_it;

  constexpr std::string_view kPlugin = "plugin:";
  if (std::string_view(name).starts_with(kPlugin)) {
    // plugin:notes|read splits at the first bar into service notes and operation read; a name with
    // no bar falls through to the command handler.
    std::string_view rest = std::string_view(name).substr(kPlugin.size());
    auto bar = rest.find('|');
    if (bar != std::string_view::npos) {
      std::string_view service = rest.substr(0, bar), operation = rest.substr(bar + 1);
      // Grants are checked against the router's one window label, not against the window that sent
      // the message.
      if (!grants_.allows(window_label_, service, operation))
        return respond(command_error(fmt::format("{}.{} not allowed", service, operation)));
      auto it = services_.find(service);
      // A service gets a copy of respond. An unknown service, or one whose handle returns false,
      // is answered as not found, and answer_once stops that answer if the service has already
      // replied.
      if (it == services_.end() || !it->second->handle(operation, args, respond))
        respond(command_error(fmt::format("{}.{} not found", service, operation)));
      return;
    }
  }
  // A handler that returns false has left respond untouched, so the not-found answer below still
  // reaches the page.
  if (commands_ && commands_(name, args, std::move(respond))) return;
  respond(command_error(fmt::format("Command {} not found", name)));
}
}  // namespace orvi::shell
