#pragma once
// Local-storage databases as the web view keeps them, for the tests of the kept copy.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

namespace orvi::test {
using Items = std::map<std::string, std::string>;

// A database as the web view keeps it: its table, WAL mode, values as blobs. Held open like
// the web view holds it, so what was written stays in the log until it is closed.
class WebViewStore {
 public:
  explicit WebViewStore(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    exec("PRAGMA journal_mode=WAL");
    // Nothing is folded into the database file while the store is open.
    exec("PRAGMA wal_autocheckpoint=0");
    exec(
        "CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB "
        "NOT NULL ON CONFLICT FAIL)");
  }
  ~WebViewStore() { sqlite3_close(db_); }
  WebViewStore& set(const std::string& key, const std::string& value) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO ItemTable VALUES (?, ?)", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(s, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
    return *this;
  }
  WebViewStore& remove(const std::string& key) {
    exec(("DELETE FROM ItemTable WHERE key = '" + key + "'").c_str());
    return *this;
  }

 private:
  void exec(const char* sql) {
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  sqlite3* db_ = nullptr;
};

inline void store(const std::string& path, const Items& items) {
  WebViewStore s(path);
  for (const auto& [k, v] : items) s.set(k, v);
}

// Everything a database holds, read through SQLite; empty when it cannot be read.
inline Items items_of(const std::string& path) {
  Items items;
  if (!std::filesystem::exists(path)) return items;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM ItemTable", -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW)
      items[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] = std::string(
          static_cast<const char*>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return items;
}

}  // namespace orvi::test
