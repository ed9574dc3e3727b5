#include "shell/kept_storage.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/posix.hpp"

namespace orvi::shell {
namespace fs = std::filesystem;
namespace {
// How long a backup step waits on the web view's locks before the copy is given up this time.
constexpr int kBusyMilliseconds = 2000;

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
struct FinishStatement {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinishStatement>;

std::string error_of(sqlite3* db, std::string_view what) {
  return std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

expected<Database, std::string> open(const fs::path& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) return unexpected(error_of(raw, "cannot open " + path.string()));
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyMilliseconds);
  return db;
}

expected<Statement, std::string> prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    return unexpected(error_of(db, "cannot read the storage"));
  return Statement(raw);
}

expected<void, std::string> exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    return unexpected(error_of(db, sql));
  return {};
}

fs::path beside(const fs::path& path, std::string_view suffix) {
  fs::path p = path;
  p += std::string(suffix);
  return p;
}

// The web view's own table, as it makes it, for a copy that has to start from nothing.
constexpr const char* kItemTable =
    "CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT "
    "NULL ON CONFLICT FAIL)";

// Copies the rows of `keys` from `from` into `to`'s table, in one transaction.
expected<void, std::string> copy_documents(sqlite3* from, sqlite3* to,
                                           const std::set<std::string>& keys) {
  if (keys.empty()) return {};
  auto select = prepare(from, "SELECT value FROM ItemTable WHERE key = ?");
  if (!select) return unexpected(select.error());
  if (auto ok = exec(to, kItemTable); !ok) return ok;
  if (auto ok = exec(to, "BEGIN IMMEDIATE"); !ok) return ok;
  auto insert = prepare(to, "INSERT INTO ItemTable (key, value) VALUES (?, ?)");
  if (!insert) {
    (void)exec(to, "ROLLBACK");
    return unexpected(insert.error());
  }
  for (const auto& key : keys) {
    sqlite3_reset(select->get());
    sqlite3_bind_text(select->get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(select->get()) != SQLITE_ROW) continue;
    // The value's bytes as the web view stored them (its own text encoding).
    const void* value = sqlite3_column_blob(select->get(), 0);
    int size = sqlite3_column_bytes(select->get(), 0);
    sqlite3_reset(insert->get());
    sqlite3_bind_text(insert->get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert->get(), 2, value ? value : "", size, SQLITE_TRANSIENT);
    if (sqlite3_step(insert->get()) != SQLITE_DONE) {
      std::string error = error_of(to, "cannot write the storage");
      (void)exec(to, "ROLLBACK");
      return unexpected(error);
    }
  }
  sqlite3_reset(select->get());
  return exec(to, "COMMIT");
}

// The documents `kept` holds that `live` lacks.
std::set<std::string> lost_documents(const StorageContents& live, const StorageContents& kept) {
  std::set<std::string> lost;
  for (std::string_view key : kDocumentKeys) {
    std::string k(key);
    if (kept.keys.contains(k) && !live.keys.contains(k)) lost.insert(k);
  }
  return lost;
}

// SQLite's online backup of the whole of `from` into a new file at `to`, in the rollback
// journal's mode so that the copy is one file.
expected<void, std::string> backup_into(sqlite3* from, const fs::path& to) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(beside(to, suffix), ec);
  auto dest = open(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!dest) return unexpected(dest.error());
  sqlite3_backup* backup = sqlite3_backup_init(dest->get(), "main", from, "main");
  if (!backup) return unexpected(error_of(dest->get(), "cannot start the copy"));
  int rc = SQLITE_OK;
  // Busy and locked are waited out by the busy timeouts; a step that still meets them ends it.
  do {
    rc = sqlite3_backup_step(backup, -1);
  } while (rc == SQLITE_OK);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return unexpected(std::string("the copy failed: ") + sqlite3_errstr(rc));
  if (auto ok = exec(dest->get(), "PRAGMA journal_mode=DELETE"); !ok) return ok;
  return {};
}

// Makes a rename in `folder` last through a power cut.
void sync_folder(const fs::path& folder) {
  posix::UniqueFd fd(posix::retry_eintr(
      [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (fd) fsync(fd.get());
}

expected<void, std::string> move_into_place(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) {
    fs::remove(from, ec);
    return unexpected("cannot put " + to.string() + " in place");
  }
  sync_folder(to.parent_path());
  return {};
}
}  // namespace

StorageContents read_storage(const fs::path& database) {
  StorageContents contents;
  std::error_code ec;
  if (!fs::is_regular_file(database, ec)) return contents;
  // Read-only: the web view's log is read, never folded in or removed from here.
  auto db = open(database, SQLITE_OPEN_READONLY);
  if (!db) {
    contents.state = StorageContents::State::unknown;
    return contents;
  }
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db->get(), "SELECT key FROM ItemTable", -1, &raw, nullptr);
  Statement keys(raw);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      const unsigned char* key = sqlite3_column_text(raw, 0);
      if (key) contents.keys.insert(reinterpret_cast<const char*>(key));
    }
    if (rc == SQLITE_DONE) {
      contents.state = StorageContents::State::readable;
      return contents;
    }
  }
  const int primary = sqlite3_extended_errcode(db->get()) & 0xff;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    contents.state = StorageContents::State::damaged;
  } else if (primary == SQLITE_ERROR &&
             sqlite3_table_column_metadata(db->get(), nullptr, "ItemTable", nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr) != SQLITE_OK) {
    // A database without the web view's table holds nothing of the page's.
    contents.state = StorageContents::State::readable;
  } else {
    contents.state = StorageContents::State::unknown;
  }
  contents.keys.clear();
  return contents;
}

expected<Restored, std::string> restore_storage(const fs::path& live, const fs::path& kept) {
  using State = StorageContents::State;
  const StorageContents held = read_storage(kept);
  if (held.state != State::readable || held.keys.empty()) return Restored::nothing;
  const StorageContents now = read_storage(live);
  if (now.state == State::unknown) return Restored::nothing;

  auto from = open(kept, SQLITE_OPEN_READONLY);
  if (!from) return unexpected(from.error());
  if (now.state != State::readable || now.keys.empty()) {
    std::error_code ec;
    fs::create_directories(live.parent_path(), ec);
    const fs::path fresh = beside(live, ".restoring");
    if (auto ok = backup_into(from->get(), fresh); !ok) {
      fs::remove(fresh, ec);
      return unexpected(ok.error());
    }
    // The web view would replay a stale log over the restored database.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(beside(live, suffix), ec);
    if (auto ok = move_into_place(fresh, live); !ok) return unexpected(ok.error());
    return Restored::whole;
  }
  const std::set<std::string> lost = lost_documents(now, held);
  if (lost.empty()) return Restored::nothing;
  auto to = open(live, SQLITE_OPEN_READWRITE);
  if (!to) return unexpected(to.error());
  if (auto ok = copy_documents(from->get(), to->get(), lost); !ok) return unexpected(ok.error());
  return Restored::documents;
}

expected<bool, std::string> keep_storage(const fs::path& live, const fs::path& kept) {
  using State = StorageContents::State;
  const StorageContents now = read_storage(live);
  if (now.state != State::readable || now.keys.empty()) return false;
  std::error_code ec;
  fs::create_directories(kept.parent_path(), ec);
  const fs::path fresh = beside(kept, ".new");
  auto fail = [&](std::string error) -> expected<bool, std::string> {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal"}) fs::remove(beside(fresh, suffix), ignored);
    return unexpected(std::move(error));
  };
  {
    auto from = open(live, SQLITE_OPEN_READONLY);
    if (!from) return fail(from.error());
    if (auto ok = backup_into(from->get(), fresh); !ok) return fail(ok.error());
  }
  const StorageContents copied = read_storage(fresh);
  const StorageContents held = read_storage(kept);
  if (copied.state != State::readable || copied.keys.empty())
    return fail("the copy of " + live.string() + " holds nothing");
  if (held.state == State::readable) {
    if (auto lost = lost_documents(copied, held); !lost.empty()) {
      auto from = open(kept, SQLITE_OPEN_READONLY);
      auto to = open(fresh, SQLITE_OPEN_READWRITE);
      if (!from) return fail(from.error());
      if (!to) return fail(to.error());
      if (auto ok = copy_documents(from->get(), to->get(), lost); !ok) return fail(ok.error());
    }
  }
  if (auto ok = move_into_place(fresh, kept); !ok) return fail(ok.error());
  return true;
}

std::vector<fs::path> storage_databases(const fs::path& folder) {
  std::vector<fs::path> found;
  const fs::path skip = folder / kKeptFolder;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string name = it->path().filename().string();
    std::error_code type_ec;
    if ((name == "localstorage.sqlite3" || name.ends_with(".localstorage")) &&
        it->is_regular_file(type_ec))
      found.push_back(fs::relative(it->path(), folder, type_ec));
  }
  return found;
}

struct StorageKeeper::Shared {
  fs::path folder;
  Timing timing;
  std::mutex mutex;
  std::condition_variable wake, done;
  bool last_look = false, finished = false;
  int copies = 0;

  struct Seen {
    std::string signature;  // sizes and change times of the database and its log
    std::string kept;       // the signature the copy was taken at
    int quiet = 0, busy = 0;
  };
  std::map<fs::path, Seen> seen;  // the worker's own

  static std::string signature(const fs::path& database) {
    std::string s;
    for (const char* suffix : {"", "-wal"}) {
      struct stat st {};
      if (stat(beside(database, suffix).c_str(), &st) == 0)
        s += std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec) + ";";
      else
        s += "-;";
    }
    return s;
  }

  // Copies each database whose files have changed since its last copy and then stayed as
  // they are for the quiet looks (or kept changing for the busy ones); at the last look,
  // every one: a write of the same size in the clock tick of the last copy leaves the
  // change times as they were, and there is no later look to see it.
  void look(bool last) {
    for (const auto& rel : storage_databases(folder)) {
      Seen& s = seen[rel];
      const std::string now = signature(folder / rel);
      if (now == s.kept && !last) {
        s.quiet = s.busy = 0;
        s.signature = now;
        continue;
      }
      if (now == s.signature) {
        ++s.quiet;
      } else {
        s.quiet = 0;
        ++s.busy;
      }
      s.signature = now;
      if (!last && s.quiet < timing.quiet_polls && s.busy < timing.busy_polls) continue;
      s.quiet = s.busy = 0;
      auto kept = keep_storage(folder / rel, folder / kKeptFolder / rel);
      // A copy that failed (a full disk) is tried again at the next change.
      if (kept && *kept) {
        s.kept = now;
        std::lock_guard lock(mutex);
        ++copies;
      }
    }
  }

  void loop() {
    std::unique_lock lock(mutex);
    // A finish asked before this thread ran still gets its last look.
    for (;;) {
      wake.wait_for(lock, timing.poll, [&] { return last_look; });
      const bool last = last_look;
      lock.unlock();
      look(last);
      lock.lock();
      if (last) break;
    }
    finished = true;
    done.notify_all();
  }
};

StorageKeeper::StorageKeeper(fs::path folder, Timing timing) : shared_(std::make_shared<Shared>()) {
  shared_->folder = std::move(folder);
  shared_->timing = timing;
  // What is there now was copied before the web view opened it.
  for (const auto& rel : storage_databases(shared_->folder)) {
    Shared::Seen& s = shared_->seen[rel];
    s.signature = s.kept = Shared::signature(shared_->folder / rel);
  }
  std::thread([shared = shared_] { shared->loop(); }).detach();
}

StorageKeeper::~StorageKeeper() {
  finish(std::chrono::milliseconds(0));
}

void StorageKeeper::finish(std::chrono::milliseconds bound) {
  std::unique_lock lock(shared_->mutex);
  shared_->last_look = true;
  shared_->wake.notify_all();
  shared_->done.wait_for(lock, bound, [&] { return shared_->finished; });
}

int StorageKeeper::copies() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->copies;
}
}  // namespace orvi::shell
