#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace orvi::shell::services {
// One argument of a Desktop Entry "Exec" line: quoted when it holds a reserved character,
// with '"', '`', '$' and '\' escaped inside the quotes and '%' doubled.
std::string quote_exec_argument(std::string_view argument);
// A Desktop Entry string value: '\' doubled, line breaks and tabs escaped.
std::string escape_desktop_string(std::string_view value);

// The entry: its Exec line starts the program with the arguments, and its TryExec names the
// program, so that a desktop skips the entry once the program is gone.
std::string autostart_entry_text(std::string_view name, std::string_view program,
                                 const std::vector<std::string>& arguments);

// "$XDG_CONFIG_HOME/autostart/<app id>.desktop", ~/.config when that is unset or not absolute.
expected<std::string, std::string> autostart_entry_path(std::string_view app_id);

// The entry that starts the program at sign-in.
class AutostartEntry {
 public:
  AutostartEntry(std::string path, std::string name, std::vector<std::string> arguments);
  expected<void, std::string> enable(const std::string& program) const;
  expected<void, std::string> disable() const;
  bool is_enabled() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_, name_;
  std::vector<std::string> arguments_;
};
}  // namespace orvi::shell::services
