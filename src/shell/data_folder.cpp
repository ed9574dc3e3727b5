#include "shell/data_folder.hpp"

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
  report.stored = restore_and_keep(folder);
  DataFolderReport room = data_folder_room(folder_text, 0);
  room.stored = report.stored;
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
