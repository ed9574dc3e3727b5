#include "shell/download_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "common/posix.hpp"

namespace orvi::shell {
namespace {
// The shell-quoted value of one assignment line, unquoted; nullopt for another line.
std::optional<std::string> assigned(std::string_view line, std::string_view variable) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (!line.starts_with(variable)) return std::nullopt;
  line.remove_prefix(variable.size());
  if (!line.starts_with("=\"")) return std::nullopt;
  line.remove_prefix(2);
  std::string value;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') return value;
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value += line[i];
  }
  return std::nullopt;
}

// A name for a file inside the folder, whatever the page suggested.
std::string plain_name(std::string name) {
  for (char& c : name)
    if (c == '/') c = '-';
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}
}  // namespace

std::string download_folder(const std::string& home, const std::string& config_home) {
  std::ifstream dirs(std::filesystem::path(config_home) / "user-dirs.dirs");
  std::optional<std::string> found;
  for (std::string line; std::getline(dirs, line);)
    if (auto value = assigned(line, "XDG_DOWNLOAD_DIR")) found = value;
  if (found) {
    if (*found == "$HOME") return home;
    if (found->starts_with("$HOME/")) return home + found->substr(5);
    if (found->starts_with("/")) return *found;
  }
  return home + "/Downloads";
}

std::optional<std::string> reserve_download(const std::string& folder, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string file = plain_name(name);
  // The number goes before the first dot that does not begin the name.
  const std::size_t dot = file.find('.', 1);
  const std::string stem = file.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : file.substr(dot);
  for (int n = 0; n < 10000; ++n) {
    std::string path =
        folder + "/" + (n == 0 ? file : stem + " (" + std::to_string(n) + ")" + extension);
    int fd = posix::retry_eintr(
        [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); });
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}
}  // namespace orvi::shell
