/*
 * Decides where a download goes and what it is called. The name is the page's exact one from the
 * URI, or else its suggestion. A free file is claimed by creating it exclusively, with a number
 * added on a clash. Failures become short, readable reasons.
 */
#include "shell/download_folder.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>

#include "common/posix.hpp"

namespace orvi::shell {
namespace {
// A name for a file inside the folder, whatever the page suggested.
std::string plain_name(std::string name) {
  for (char& c : name)
    if (c == '/') c = '-';
  // Slashes become dashes, and "." or ".." become "download", so the name stays a single entry
  // inside the folder.
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string folder_reason(const std::string& folder, int error) {
  if (error == ENOSPC || error == EDQUOT) return "the disk is full";
  if (error == EROFS) return "the download folder " + folder + " is read-only";
  return "the download folder " + folder + " can't be written (" + posix::errno_text(error) + ")";
}
}  // namespace

std::string download_folder() {
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder)
    return folder;
  return std::string(g_get_home_dir()) + "/Downloads";
}

std::string download_name(std::string_view uri, std::string_view suggested) {
  static constexpr std::string_view kSaveAs = "#save-as=";
  // An exact name after "#save-as=" is URI-unescaped and wins over the suggestion. If it is empty
  // or will not unescape, the suggestion is used.
  if (const std::size_t at = uri.find(kSaveAs); at != std::string_view::npos) {
    const std::string escaped(uri.substr(at + kSaveAs.size()));
    if (gchar* name = g_uri_unescape_string(escaped.c_str(), nullptr)) {
      std::string exact(name);
      g_free(name);
      if (!exact.empty()) return exact;
    }
  }
  return std::string(suggested);
}

expected<std::string, std::string> reserve_download(const std::string& folder,
                                                    const std::string& name) {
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
    // O_EXCL makes the create fail with EEXIST when the name is taken, so two downloads cannot
    // claim one name. Only that error moves on to the next number, up to "(9999)".
    posix::UniqueFd fd(posix::retry_eintr(
        [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); }));
    if (fd) return path;
    if (errno != EEXIST) return unexpected(folder_reason(folder, errno));
  }
  return unexpected(folder_reason(folder, EEXIST));
}

std::string download_failure_reason(const std::string& folder, std::string_view detail) {
  struct statvfs disk {};
  // A read-only disk, or no blocks free for unprivileged use, is blamed on the folder. Otherwise,
  // or if statvfs fails, the given detail is quoted.
  if (statvfs(folder.c_str(), &disk) == 0) {
    if (disk.f_flag & ST_RDONLY) return folder_reason(folder, EROFS);
    if (disk.f_bavail == 0) return folder_reason(folder, ENOSPC);
  }
  return "the file couldn't be written (" + std::string(detail) + ")";
}
}  // namespace orvi::shell
