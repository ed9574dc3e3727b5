/*
 * Two helpers for self-update. own_executable_path reads the /proc/self/exe link.
 * replace_file_atomically resolves the target to a real regular file and writes the new contents
 * into a mkstemp file in the same directory. It then copies the old mode, syncs and closes that
 * file, and renames it over the target. Every failure after the temporary exists unlinks it
 * through fail.
 */
#include "shell/services/self_replace.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/posix.hpp"

namespace orvi::shell::services {

expected<std::string, std::string> own_executable_path() {
  char buf[PATH_MAX];
  // readlink does not null-terminate, so the string is built from exactly n bytes.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return unexpected(posix::path_error("could not read", "/proc/self/exe"));
  std::string path(buf, static_cast<size_t>(n));
  // After an update was installed the running image's file is gone; its path is the new one.
  constexpr std::string_view kDeleted = " (deleted)";
  // The kernel appends " (deleted)" to the link once the file has been unlinked or renamed over.
  // Stripping it yields the path that now holds the new file.
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

expected<void, std::string> replace_file_atomically(const std::string& target,
                                                    std::string_view contents) {
  // Replace the file a symbolic link points at, not the link.
  char resolved[PATH_MAX];
  if (::realpath(target.c_str(), resolved) == nullptr)
    return unexpected(posix::path_error("could not find", target));
  std::string path(resolved);
  struct stat old {};
  if (::stat(path.c_str(), &old) != 0) return unexpected(posix::path_error("could not read", path));
  if (!S_ISREG(old.st_mode)) return unexpected(fmt::format("{} is not a regular file", path));

  auto slash = path.rfind('/');
  // realpath gives an absolute path, so a slash is always found. For "/opt/x/app" dir is "/opt/x";
  // for "/app" the slash is at 0 and dir is "/".
  std::string dir = path.substr(0, slash == 0 ? 1 : slash);
  // "/opt/x/app" gives "/opt/x/.app.update-XXXXXX" and "/app" gives "/.app.update-XXXXXX". mkstemp
  // fills in the Xs in place, which is why it gets temp.data().
  std::string temp =
      fmt::format("{}/.{}.update-XXXXXX", slash == 0 ? "" : dir, path.substr(slash + 1));
  posix::UniqueFd fd(::mkstemp(temp.data()));
  if (!fd) return unexpected(posix::path_error("could not create a file in", dir));
  auto fail = [&](std::string text) -> expected<void, std::string> {
    ::unlink(temp.c_str());
    return unexpected(std::move(text));
  };
  if (auto w = posix::write_all(fd.get(), contents); !w)
    return fail(posix::path_error("could not write", temp, w.error()));
  // The mask 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the
  // file-type bits.
  if (::fchmod(fd.get(), old.st_mode & 07777) != 0)
    return fail(posix::path_error("could not set the mode of", temp));
  if (::fsync(fd.get()) != 0) return fail(posix::path_error("could not flush", temp));
  // Write errors can surface at close, so the close is checked before the rename commits the file.
  if (fd.reset() != 0) return fail(posix::path_error("could not close", temp));
  // Temp and target share a directory, so rename swaps the path in one step.
  if (::rename(temp.c_str(), path.c_str()) != 0)
    return fail(posix::path_error("could not replace", path));
  // Make the rename itself durable.
  posix::UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failed directory sync is ignored, because the replacement has already taken place.
  if (dir_fd) ::fsync(dir_fd.get());
  return {};
}
}  // namespace orvi::shell::services
