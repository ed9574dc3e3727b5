/*
 * Exposes the sign-in entry to pages as the "autostart" service. make_autostart_service places the
 * entry using the app identifier and product name, and resolves this executable's path; either may
 * hold an error text instead. handle dispatches each named operation through its table, and
 * with_entry turns a missing entry into a rejection before any operation body runs.
 */
#include "shell/services/autostart_service.hpp"

#include "orvi/build_settings.hpp"
#include "shell/services/self_replace.hpp"

namespace orvi::shell::services {
namespace {
// Operations with nothing to return answer JSON null on success and otherwise pass the error text
// through.
CommandResult null_or_error(const expected<void, std::string>& r) {
  if (!r) return unexpected(r.error());
  return nlohmann::ordered_json(nullptr);
}
}  // namespace

AutostartService::AutostartService(expected<AutostartEntry, std::string> entry,
                                   expected<std::string, std::string> program)
    : entry_(std::move(entry)), program_(std::move(program)) {}

bool AutostartService::handle(std::string_view operation, const nlohmann::json& args,
                              Responder respond) {
  using S = AutostartService;
  using Entry = AutostartEntry;
  static constexpr Operation<S> kOperations[] = {
      {"enable",
       [](S& s, const nlohmann::json&, Responder r) {
         r(s.with_entry([&](Entry& e) {
           // Only enable needs the executable path, since the entry names it in Exec and TryExec.
           // disable and is_enabled still work when that path is unknown.
           return s.program_ ? null_or_error(e.enable(*s.program_))
                             : CommandResult(unexpected(s.program_.error()));
         }));
       }},
      {"disable",
       [](S& s, const nlohmann::json&, Responder r) {
         r(s.with_entry([](Entry& e) { return null_or_error(e.disable()); }));
       }},
      {"is_enabled",
       [](S& s, const nlohmann::json&, Responder r) {
         r(s.with_entry(
             [](Entry& e) { return CommandResult(nlohmann::ordered_json(e.is_enabled())); }));
       }},
  };
  return run_operation<S>(*this, kOperations, operation, args, std::move(respond));
}

AutostartService make_autostart_service(std::vector<std::string> arguments) {
  auto path = autostart_entry_path(build::kAppIdentifier);
  // When no path could be found, its error becomes the entry's, so every operation later rejects
  // with that reason.
  expected<AutostartEntry, std::string> entry = unexpected(path ? std::string() : path.error());
  if (path) entry = AutostartEntry(*path, build::kProductName, std::move(arguments));
  return AutostartService(std::move(entry), own_executable_path());
}
}  // namespace orvi::shell::services
