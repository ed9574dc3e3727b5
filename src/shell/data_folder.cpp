#include "shell/data_folder.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/posix.hpp"

namespace orvi::shell {
namespace fs = std::filesystem;
namespace {
// Where the links live, inside the data folder so that they sit on the same file system.
constexpr std::string_view kKept = "kept-storage";
// The web view maps a 32 KiB shared-memory file beside its database to open it at all.
constexpr std::size_t kProbeBytes = 32 * 1024;

// The web view's local-storage databases. Their write-ahead log and shared-memory files are
// left alone: a kept log could replay stale pages over a newer database.
bool is_storage_database(const fs::path& path) {
  const std::string name = path.filename().string();
  return name == "localstorage.sqlite3" || name.ends_with(".localstorage");
}

std::vector<fs::path> databases_under(const fs::path& root, const fs::path& skip) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) && is_storage_database(it->path()))
      found.push_back(fs::relative(it->path(), root, type_ec));
  }
  return found;
}

// Size in bytes, or -1 when the file is not there.
long long size_of(const fs::path& path, struct stat* st = nullptr) {
  struct stat s {};
  if (stat(path.c_str(), &s) != 0) return -1;
  if (st) *st = s;
  return static_cast<long long>(s.st_size);
}

void relink(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::path temp = to;
  temp += ".new";
  unlink(temp.c_str());
  // Replaced in one step, so a failure midway leaves the earlier link.
  if (link(from.c_str(), temp.c_str()) == 0 && rename(temp.c_str(), to.c_str()) != 0)
    unlink(temp.c_str());
}

// A database the web view deleted at exit (it deletes one it read as empty) or left empty
// comes back from its kept link; its stale log and shared-memory files go with it.
void restore(const fs::path& folder, const fs::path& kept) {
  for (const auto& rel : databases_under(kept, {})) {
    const fs::path live = folder / rel;
    if (size_of(kept / rel) <= 0 || size_of(live) > 0) continue;
    for (const char* suffix : {"-wal", "-shm"}) {
      fs::path side = live;
      side += suffix;
      unlink(side.c_str());
    }
    relink(kept / rel, live);
  }
}

bool keep(const fs::path& folder, const fs::path& kept) {
  bool stored = false;
  for (const auto& rel : databases_under(folder, kept)) {
    struct stat live {
    }, held{};
    if (size_of(folder / rel, &live) <= 0) continue;
    stored = true;
    if (size_of(kept / rel, &held) >= 0 && held.st_ino == live.st_ino && held.st_dev == live.st_dev)
      continue;
    relink(folder / rel, kept / rel);
  }
  return stored;
}

void fail(DataFolderReport& report, int error) {
  report.writable = false;
  if (error == ENOSPC || error == EDQUOT) {
    report.problem = "full";
    report.reason = "the disk is full";
  } else if (error == EROFS) {
    report.problem = "read-only";
    report.reason = "the data folder is read-only";
  } else {
    report.problem = "denied";
    report.reason = std::string("the data folder can't be written (") + std::strerror(error) + ")";
  }
}

// Whether a file of the size the web view needs can be written there; the file goes again.
int probe_write(const fs::path& folder) {
  const fs::path probe = folder / ".write-probe";
  int fd = posix::retry_eintr(
      [&] { return open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); });
  if (fd < 0) return errno;
  static const std::vector<char> zeros(kProbeBytes, 0);
  int error = 0;
  std::size_t done = 0;
  while (done < zeros.size()) {
    ssize_t n =
        posix::retry_eintr([&] { return write(fd, zeros.data() + done, zeros.size() - done); });
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  unlink(probe.c_str());
  return error;
}
}  // namespace

DataFolderReport prepare_data_folder(const std::string& folder_text) {
  DataFolderReport report;
  report.folder = folder_text;
  const fs::path folder(folder_text);
  const fs::path kept = folder / kKept;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    fail(report, ec.value());
    return report;
  }
  restore(folder, kept);
  report.stored = keep(folder, kept);
  if (int error = probe_write(folder)) fail(report, error);
  return report;
}

DataFolderReport data_folder_room(const std::string& folder) {
  DataFolderReport report;
  report.folder = folder;
  struct statvfs fs_info {};
  if (statvfs(folder.c_str(), &fs_info) != 0) {
    fail(report, errno);
  } else if (fs_info.f_flag & ST_RDONLY) {
    fail(report, EROFS);
  } else if (static_cast<unsigned long long>(fs_info.f_bavail) * fs_info.f_frsize < kProbeBytes) {
    fail(report, ENOSPC);
  }
  return report;
}

std::string data_folder_path(const std::string& identifier) {
  return std::string(g_get_user_data_dir()) + "/" + identifier;
}

nlohmann::json report_json(const DataFolderReport& report) {
  nlohmann::json j = {{"writable", report.writable}, {"stored", report.stored}};
  if (!report.writable) {
    j["problem"] = report.problem;
    j["reason"] = report.reason;
    j["folder"] = report.folder;
  }
  return j;
}
}  // namespace orvi::shell
