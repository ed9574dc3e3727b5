#include "shell/data_folder.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/posix.hpp"
#include "shell/kept_storage.hpp"

namespace orvi::shell {
namespace fs = std::filesystem;
namespace {
// The web view maps a 32 KiB shared-memory file beside its database to open it at all.
constexpr std::size_t kProbeBytes = 32 * 1024;

// Whether the web view will find something there: a database it can read holding items, or
// one that cannot be read now (a full disk) but is there.
bool holds_items(const fs::path& database) {
  const StorageContents contents = read_storage(database);
  if (contents.state == StorageContents::State::missing) return false;
  return contents.state != StorageContents::State::readable || !contents.keys.empty();
}

// Brings back each database the web view lost since the kept copy, then keeps a new copy of
// each one there. Answers whether one holds items.
bool restore_and_keep(const fs::path& folder) {
  const fs::path kept = folder / kKeptFolder;
  for (const auto& rel : storage_databases(kept)) {
    auto restored = restore_storage(folder / rel, kept / rel);
    if (!restored)
      std::fprintf(stderr, "Could not bring back %s from its kept copy: %s\n", rel.c_str(),
                   restored.error().c_str());
    else if (*restored != Restored::nothing)
      std::fprintf(stderr, "Brought back %s from its kept copy (%s)\n", rel.c_str(),
                   *restored == Restored::whole ? "the whole database" : "a lost document");
  }
  bool stored = false;
  for (const auto& rel : storage_databases(folder)) {
    stored = holds_items(folder / rel) || stored;
    // A copy that cannot be taken now (a full disk) leaves the last one.
    (void)keep_storage(folder / rel, kept / rel);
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
  posix::UniqueFd fd(posix::retry_eintr(
      [&] { return open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }));
  if (!fd) return errno;
  static const std::vector<char> zeros(kProbeBytes, 0);
  int error = 0;
  std::size_t done = 0;
  while (done < zeros.size()) {
    ssize_t n = posix::retry_eintr(
        [&] { return write(fd.get(), zeros.data() + done, zeros.size() - done); });
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  fd.reset();
  unlink(probe.c_str());
  return error;
}
}  // namespace

DataFolderReport prepare_data_folder(const std::string& folder_text) {
  DataFolderReport report;
  report.folder = folder_text;
  const fs::path folder(folder_text);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    fail(report, ec.value());
    return report;
  }
  report.stored = restore_and_keep(folder);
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
