/*
 * Builds and manages a Desktop Entry file that starts a program at sign-in. autostart_entry_path
 * picks the file under the XDG config folder, and autostart_entry_text writes its Name, TryExec
 * and Exec lines with the needed quoting and escaping. AutostartEntry writes that text through
 * replace_file_atomically, removes the file, or reports whether it exists. The entry counts as
 * enabled exactly when the file exists.
 */
#include "shell/services/autostart_entry.hpp"

#include <fmt/format.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "shell/services/self_replace.hpp"

namespace orvi::shell::services {
namespace {
// Characters that force an Exec argument into double quotes; an argument with none of them is
// written bare.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

expected<void, std::string> make_dirs(const std::string& dir) {
  // Creates each prefix that ends before a '/', then the full path: for "/a/b" it tries "/a", then
  // "/a/b". Starting at 1 skips the empty prefix before a leading slash, and an existing folder is
  // not an error.
  for (std::size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    std::string prefix = dir.substr(0, at);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      return unexpected(fmt::format("could not create {}: {}", prefix, std::strerror(errno)));
    }
  }
  return {};
}
}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  std::string out;
  // An empty argument is quoted too, so it stays a separate argument: "" rather than nothing.
  bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  if (quote) out += '"';
  for (char c : argument) {
    // Inside quotes the four characters the quoting rules reserve get a backslash, and '%' is
    // doubled everywhere so it is not read as a field code: "50% off" becomes "\"50%% off\"".
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string escape_desktop_string(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string autostart_entry_text(std::string_view name, std::string_view program,
                                 const std::vector<std::string>& arguments) {
  std::string exec = quote_exec_argument(program);
  for (const auto& a : arguments) exec.append(" ").append(quote_exec_argument(a));
  // TryExec names a file, not a command line: no quotes, no field codes, only the string
  // escapes. A space that ends it is written \s, which no reader trims away.
  std::string try_exec = escape_desktop_string(program);
  if (try_exec.ends_with(' ')) try_exec.replace(try_exec.size() - 1, 1, "\\s");
  // The Exec line is escaped once more as a string value, so a backslash added by quoting reaches
  // the file doubled: the argument a"b is written "a\\"b".
  return fmt::format("[Desktop Entry]\nType=Application\nName={}\nTryExec={}\nExec={}\n",
                     escape_desktop_string(name), try_exec, escape_desktop_string(exec));
}

expected<std::string, std::string> autostart_entry_path(std::string_view app_id) {
  std::string base;
  // A relative XDG_CONFIG_HOME is ignored. So is a relative HOME, which then falls back to the
  // password database entry.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
      return unexpected(std::string("no home folder to keep the autostart entry in"));
    base = std::string(home) + "/.config";
  }
  return fmt::format("{}/autostart/{}.desktop", base, app_id);
}

AutostartEntry::AutostartEntry(std::string path, std::string name,
                               std::vector<std::string> arguments)
    : path_(std::move(path)), name_(std::move(name)), arguments_(std::move(arguments)) {}

expected<void, std::string> AutostartEntry::enable(const std::string& program) const {
  // The folder is everything before the last '/' of the path.
  auto dir = path_.substr(0, path_.rfind('/'));
  if (auto made = make_dirs(dir); !made) return made;
  // Create the file first if needed so that the atomic replace has something to replace.
  if (::access(path_.c_str(), F_OK) != 0) {
    std::ofstream create(path_, std::ios::app);
    if (!create)
      return unexpected(fmt::format("could not write {}: {}", path_, std::strerror(errno)));
  }
  return replace_file_atomically(path_, autostart_entry_text(name_, program, arguments_));
}

expected<void, std::string> AutostartEntry::disable() const {
  // A file that is already gone counts as disabled, so calling disable twice is not an error.
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    return unexpected(fmt::format("could not remove {}: {}", path_, std::strerror(errno)));
  }
  return {};
}

bool AutostartEntry::is_enabled() const {
  // Only existence is checked, not what the file holds.
  return ::access(path_.c_str(), F_OK) == 0;
}
}  // namespace orvi::shell::services
