#include "shell/services/autostart_service.hpp"

#include "orvi/build_settings.hpp"
#include "shell/services/self_replace.hpp"

namespace orvi::shell::services {
namespace {
CommandResult null_or_error(const expected<void, std::string>& r) {
  if (!r) return unexpected(r.error());
  return nlohmann::ordered_json(nullptr);
}
}  // namespace

AutostartService::AutostartService(expected<AutostartEntry, std::string> entry,
                                   expected<std::string, std::string> program)
    : entry_(std::move(entry)), program_(std::move(program)) {}

bool AutostartService::handle(std::string_view operation, const nlohmann::json&,
                              Responder respond) {
  if (operation != "enable" && operation != "disable" && operation != "is_enabled") return false;
  if (!entry_) {
    respond(unexpected(entry_.error()));
  } else if (operation == "enable") {
    respond(program_ ? null_or_error(entry_->enable(*program_))
                     : CommandResult(unexpected(program_.error())));
  } else if (operation == "disable") {
    respond(null_or_error(entry_->disable()));
  } else {
    respond(nlohmann::ordered_json(entry_->is_enabled()));
  }
  return true;
}

AutostartService make_autostart_service(std::vector<std::string> arguments) {
  auto path = autostart_entry_path(build::kAppIdentifier);
  expected<AutostartEntry, std::string> entry = unexpected(path ? std::string() : path.error());
  if (path) entry = AutostartEntry(*path, build::kProductName, std::move(arguments));
  return AutostartService(std::move(entry), own_executable_path());
}
}  // namespace orvi::shell::services
