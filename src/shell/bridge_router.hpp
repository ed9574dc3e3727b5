#pragma once
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/grant_table.hpp"
#include "shell/service.hpp"

namespace orvi::shell {
// One of the program's own commands: answers through `respond` exactly once, on the main
// thread, now or later.
using CommandHandler = std::function<void(const nlohmann::json& args, Responder respond)>;
// The program's own commands by name, matched byte for byte.
using CommandTable = std::map<std::string, CommandHandler, std::less<>>;

// Decides what one page message `{cmd, args, key}` reaches: a plug-in service after the
// grant check of the window, or the command handler. No GTK here; the web view feeds it.
class BridgeRouter {
 public:
  BridgeRouter(const GrantTable& grants, std::string window_label, std::string key)
      : grants_(grants), window_label_(std::move(window_label)), key_(std::move(key)) {}

  void add_service(Service& service) { services_[std::string(service.name())] = &service; }
  void set_commands(CommandTable commands) { commands_ = std::move(commands); }

  // `from_own_page`: the sending web view shows a page of our own origin. `respond` is
  // called exactly once, now or later.
  void route(const nlohmann::json& message, bool from_own_page, Responder respond) const;

 private:
  const GrantTable& grants_;
  std::string window_label_;
  std::string key_;
  std::map<std::string, Service*, std::less<>> services_;
  CommandTable commands_;
};

// Wraps `respond` so that only its first call goes through.
Responder answer_once(Responder respond);

// An answer as the page's bridge script receives it: the JSON text of {ok, value} or
// {ok: false, error}.
std::string reply_text(const CommandResult& result);
}  // namespace orvi::shell
