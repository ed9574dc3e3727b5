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
// The program's own commands, reached by name (matched byte for byte against the program's
// one table): takes `respond`, which then answers exactly once on the main thread, now or
// later; false, leaving `respond` alone, when no command has that name.
using CommandHandler =
    std::function<bool(std::string_view name, const nlohmann::json& args, Responder&& respond)>;

// Decides what one page message `{cmd, args, key}` reaches: a plug-in service after the
// grant check of the window, or the command handler. No GTK here; the web view feeds it.
class BridgeRouter {
 public:
  BridgeRouter(const GrantTable& grants, std::string window_label, std::string key)
      : grants_(grants), window_label_(std::move(window_label)), key_(std::move(key)) {}

  void add_service(Service& service) { services_[std::string(service.name())] = &service; }
  void set_commands(CommandHandler commands) { commands_ = std::move(commands); }

  // `from_own_page`: the sending web view shows a page of our own origin. `respond` is
  // called exactly once, now or later.
  void route(const nlohmann::json& message, bool from_own_page, Responder respond) const;

 private:
  const GrantTable& grants_;
  std::string window_label_;
  std::string key_;
  std::map<std::string, Service*, std::less<>> services_;
  CommandHandler commands_;
};

// Wraps `respond` so that only its first call goes through.
Responder answer_once(Responder respond);

// An answer as the page's bridge script receives it: the JSON text of {ok, value} or
// {ok: false, error}.
std::string reply_text(const CommandResult& result);
}  // namespace orvi::shell
