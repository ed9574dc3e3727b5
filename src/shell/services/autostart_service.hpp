#pragma once
#include <string>

#include "shell/service.hpp"
#include "shell/services/autostart_entry.hpp"

namespace orvi::shell::services {
// "autostart": enable, disable, is_enabled on the sign-in entry.
class AutostartService : public Service {
 public:
  // An entry that could not be placed (no home folder) makes every operation reject.
  AutostartService(expected<AutostartEntry, std::string> entry,
                   expected<std::string, std::string> program);
  std::string_view name() const override { return "autostart"; }
  bool handle(std::string_view operation, const nlohmann::json& args, Responder respond) override;

 private:
  // An entry that could not be placed rejects every operation with its reason.
  template <class Body>
  CommandResult with_entry(Body body) {
    if (!entry_) return unexpected(entry_.error());
    return body(*entry_);
  }

  expected<AutostartEntry, std::string> entry_;
  expected<std::string, std::string> program_;
};

// The entry for this program: $XDG_CONFIG_HOME/autostart/<identifier>.desktop, starting our
// own executable with the given launch arguments.
AutostartService make_autostart_service(std::vector<std::string> arguments);
}  // namespace orvi::shell::services
