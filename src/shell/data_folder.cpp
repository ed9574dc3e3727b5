#include "shell/data_folder.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "shell/kept_storage.hpp"

namespace orvi::shell {
namespace fs = std::filesystem;
namespace {
// What the web view's storage (SQLite, write-ahead log) puts on disk for a write, measured on
// WebKitGTK 2.50: a 32 KiB shared-memory file beside the database to open it at all, and in
// the log each 4 KiB page of the text (stored as UTF-16) plus the pages of the table and its
// free list, each page with a 24-byte frame header.
constexpr unsigned long long kSharedMemoryBytes = 32 * 1024;
constexpr unsigned long long kPageBytes = 4096;
constexpr unsigned long long kFrameBytes = kPageBytes + 24;
constexpr unsigned long long kTablePages = 4;

unsigned long long bytes_for_write(std::size_t length) {
  const unsigned long long text = 2ull * length;
  return kSharedMemoryBytes + (((text + kPageBytes - 1) / kPageBytes) + kTablePages) * kFrameBytes;
}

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

// A database held aside for a session on a full disk, beside its own name.
constexpr std::string_view kHeld = ".held";
constexpr std::array<std::string_view, 3> kDatabaseFiles = {"", "-wal", "-shm"};

fs::path with(const fs::path& path, std::string_view suffix) {
  fs::path p = path;
  p += std::string(suffix);
  return p;
}

// On a full disk the web view can open its database only halfway, if at all: with its log
// left from the last run it showed a blank window, and one it cannot open it deletes at exit
// as empty. So for such a session the database and its log are renamed aside (a rename
// needs no room), the web view finds none, and the page says why.
void hold_aside(const fs::path& folder) {
  for (const auto& rel : storage_databases(folder))
    for (std::string_view suffix : kDatabaseFiles) {
      std::error_code ec;
      fs::rename(with(folder / rel, suffix), with(with(folder / rel, suffix), kHeld), ec);
    }
}

// The next start puts them back first, unless a database has been made there since (its log
// would then be replayed over another database).
void put_back(const fs::path& folder) {
  std::vector<fs::path> held;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == kKeptFolder) it.disable_recursion_pending();
    const std::string_view base = std::string_view(name).substr(0, name.size() - kHeld.size());
    if (name.ends_with(kHeld) &&
        (base == "localstorage.sqlite3" || base.ends_with(".localstorage")))
      held.push_back(it->path().parent_path() / std::string(base));
  }
  for (const auto& database : held) {
    std::error_code exists_ec;
    if (fs::exists(database, exists_ec) || fs::exists(with(database, "-wal"), exists_ec)) {
      std::fprintf(stderr, "Left %s%s aside: a database has been made in its place\n",
                   database.c_str(), kHeld.data());
      continue;
    }
    for (std::string_view suffix : kDatabaseFiles) {
      std::error_code rename_ec;
      fs::rename(with(with(database, suffix), kHeld), with(database, suffix), rename_ec);
    }
  }
}

void fail(DataFolderReport& report, int error) {
  report.writable = false;
  if (error == ENOSPC || error == EDQUOT) {
    report.problem = "full";
  } else if (error == EROFS) {
    report.problem = "read-only";
  } else {
    report.problem = "denied";
    report.detail = std::strerror(error);
  }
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
  put_back(folder);
  report.stored = restore_and_keep(folder);
  DataFolderReport room = data_folder_room(folder_text, 0);
  room.stored = report.stored;
  if (room.problem == "full") hold_aside(folder);
  return room;
}

DataFolderReport data_folder_room(const std::string& folder, std::size_t length) {
  DataFolderReport report;
  report.folder = folder;
  struct statvfs fs_info {};
  if (statvfs(folder.c_str(), &fs_info) != 0) {
    fail(report, errno);
  } else if (fs_info.f_flag & ST_RDONLY) {
    fail(report, EROFS);
  } else if (access(folder.c_str(), W_OK) != 0) {
    fail(report, errno);
  } else if (static_cast<unsigned long long>(fs_info.f_bavail) * fs_info.f_frsize <
             bytes_for_write(length)) {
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
    j["folder"] = report.folder;
    if (!report.detail.empty()) j["detail"] = report.detail;
  }
  return j;
}
}  // namespace orvi::shell
