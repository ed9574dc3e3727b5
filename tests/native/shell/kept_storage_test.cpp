/*
 * Tests the kept copy of the web view's LocalStorage. keep_storage writes a standalone copy of a
 * live database, and restore_storage brings lost items back from it. storage_databases finds the
 * live databases under a data folder, and StorageKeeper keeps copies in the background and once
 * more at finish. Databases are written through the storage fixture, directly or through
 * WebViewStore, which leaves its writes in a -wal log.
 */
#include "shell/kept_storage.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "storage_fixture.hpp"
#include "support.hpp"

namespace orvi::shell {
namespace {
namespace fs = std::filesystem;
using test::Items;
using test::items_of;
using test::store;
using test::TempDir;
using test::WebViewStore;
using test::write_file;

// The third key plays a copy the page set aside; it comes back only with a whole restore, never on
// its own.
const Items kKept = {{"orvi.profiles", "kept profiles"},
                     {"orvi.settings", "kept settings"},
                     {"orvi.profiles.unreadable", "a set-aside copy"}};

TEST(kept_storage, restores_what_the_web_view_lost_and_nothing_the_page_changed) {
  // The states the live database can be in when restore runs; the first four count as lost and get
  // the whole copy back.
  enum Live { none, zero_bytes, damaged, empty_table, lost_settings, newer, set_aside_removed };
  struct Case {
    const char* what;
    Live live;
    Restored restored;
    Items after;
  } cases[] = {
      {"deleted, a stale log beside it", none, Restored::whole, kKept},
      {"emptied to nothing", zero_bytes, Restored::whole, kKept},
      {"damaged", damaged, Restored::whole, kKept},
      {"its items gone", empty_table, Restored::whole, kKept},
      {"a document lost",
       lost_settings,
       Restored::documents,
       {{"orvi.profiles", "one profile deleted"}, {"orvi.settings", "kept settings"}}},
      {"newer documents (a profile deleted)",
       newer,
       Restored::nothing,
       {{"orvi.profiles", "one profile deleted"}, {"orvi.settings", "new settings"}}},
      {"a set-aside copy the page removed",
       set_aside_removed,
       Restored::nothing,
       {{"orvi.profiles", "kept profiles"}, {"orvi.settings", "kept settings"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string live = dir.file("storage/localstorage.sqlite3");
    const std::string kept = dir.file("kept/localstorage.sqlite3");
    store(kept, kKept);
    fs::create_directories(dir.file("storage"));
    switch (c.live) {
      case none:
        write_file(live + "-wal", "the log of a database that is gone");
        break;
      case zero_bytes:
        write_file(live, "");
        break;
      case damaged:
        write_file(live, std::string(8192, 'x'));
        break;
      case empty_table:
        store(live, {});
        break;
      // Only settings is missing, so the restore adds it from the copy, keeps the live profiles
      // and reports documents.
      case lost_settings:
        store(live, {{"orvi.profiles", "one profile deleted"}});
        break;
      case newer:
        store(live, {{"orvi.profiles", "one profile deleted"}, {"orvi.settings", "new settings"}});
        break;
      // The same documents as the copy but without the set-aside key: the page removing that key
      // is no loss, so nothing is restored.
      case set_aside_removed:
        store(live, {{"orvi.profiles", "kept profiles"}, {"orvi.settings", "kept settings"}});
        break;
    }
    auto restored = restore_storage(live, kept);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, c.restored);
    EXPECT_EQ(items_of(live), c.after);
    EXPECT_EQ(items_of(kept), kKept);  // the copy is never changed by a restore
  }
}

TEST(kept_storage, a_copy_taken_while_the_web_view_writes_holds_its_log_and_shares_no_file) {
  TempDir dir;
  const std::string live = dir.file("storage/localstorage.sqlite3");
  const std::string kept = dir.file("kept/localstorage.sqlite3");
  {
    // A first session: the items are still only in the log, the database file is its header.
    WebViewStore web(live);
    web.set("orvi.profiles", "Before").set("orvi.settings", "dark");
    // The main file is at most one 4096-byte page while the items sit in the -wal log. A copy
    // holding them must therefore read through the log, not just duplicate the main file.
    ASSERT_LE(fs::file_size(live), 4096u);
    ASSERT_GT(fs::file_size(live + "-wal"), 0u);
    auto kept_now = keep_storage(live, kept);
    ASSERT_TRUE(kept_now) << kept_now.error();
    EXPECT_TRUE(*kept_now);
    struct stat a {
    }, b{};
    ASSERT_EQ(stat(live.c_str(), &a), 0);
    ASSERT_EQ(stat(kept.c_str(), &b), 0);
    // Different inode numbers show the copy is a file of its own, not a hard link, so later writes
    // to the live database cannot reach it.
    EXPECT_NE(a.st_ino, b.st_ino);
    // One file: no log or index of its own beside it.
    EXPECT_FALSE(fs::exists(kept + "-wal"));
    EXPECT_FALSE(fs::exists(kept + "-shm"));
    // The web view loses everything: the copy is not touched.
    web.remove("orvi.profiles").remove("orvi.settings");
  }
  // With the items removed from the live store and its file deleted, only the copy still holds
  // them.
  fs::remove(live);
  EXPECT_EQ(items_of(kept), (Items{{"orvi.profiles", "Before"}, {"orvi.settings", "dark"}}));
  ASSERT_TRUE(restore_storage(live, kept));
  EXPECT_EQ(items_of(live), (Items{{"orvi.profiles", "Before"}, {"orvi.settings", "dark"}}));
}

TEST(kept_storage, a_new_copy_never_loses_what_the_old_one_held) {
  struct Case {
    const char* what;
    Items live;
    bool taken;
    Items after;
  } cases[] = {
      {"a newer store",
       {{"orvi.profiles", "newer"}, {"orvi.settings", "newer"}},
       true,
       {{"orvi.profiles", "newer"}, {"orvi.settings", "newer"}}},
      {"a store that lost a document (a set-aside copy removed goes)",
       {{"orvi.profiles", "newer"}},
       true,
       {{"orvi.profiles", "newer"}, {"orvi.settings", "kept settings"}}},
      {"an empty store", {}, false, kKept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string live = dir.file("live.localstorage");
    const std::string kept = dir.file("kept/live.localstorage");
    store(kept, kKept);
    store(live, c.live);
    // False means nothing was kept: an empty live store never replaces a fuller copy. A replacing
    // copy carries over keys the live store lacks from the old copy, except the set-aside one.
    auto taken = keep_storage(live, kept);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_EQ(*taken, c.taken);
    EXPECT_EQ(items_of(kept), c.after);
  }
}

TEST(kept_storage, a_copy_that_cannot_be_written_leaves_the_old_one_whole) {
  TempDir dir;
  const std::string live = dir.file("live.localstorage");
  const std::string kept = dir.file("kept/live.localstorage");
  store(kept, kKept);
  store(live, {{"orvi.profiles", "newer"}});
  // Where the new copy is written first, something stands that cannot be replaced.
  fs::create_directories(kept + ".new/in-the-way");
  EXPECT_FALSE(keep_storage(live, kept));
  EXPECT_EQ(items_of(kept), kKept);
  EXPECT_FALSE(fs::exists(kept + ".new-journal"));
}

TEST(kept_storage, finds_the_web_views_databases_and_not_the_kept_copies) {
  TempDir dir;
  store(dir.file("storage/a/b/LocalStorage/localstorage.sqlite3"), {{"k", "v"}});
  store(dir.file("localstorage/orvi_localhost_0.localstorage"), {{"k", "v"}});
  store(dir.file("kept-storage/localstorage/orvi_localhost_0.localstorage"), {{"k", "v"}});
  write_file(dir.file("storage/a/b/LocalStorage/localstorage.sqlite3-wal"), "");
  // Paths come back relative to the data folder, without the kept-storage tree or -wal files. They
  // are sorted here so the comparison does not depend on the order found.
  auto found = storage_databases(dir.path);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<fs::path>{"localstorage/orvi_localhost_0.localstorage",
                                          "storage/a/b/LocalStorage/localstorage.sqlite3"}));
}

// Runs check every 5 ms until it holds or 30 seconds pass.
bool eventually(const std::function<bool()>& check) {
  // Generous: the machine may be busy; the keeper looks every few milliseconds here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(kept_storage, the_keeper_copies_a_database_once_its_writes_stop_and_again_at_the_end) {
  TempDir dir;
  const std::string rel = "storage/x/LocalStorage/localstorage.sqlite3";
  const std::string kept = dir.file(std::string(kKeptFolder) + "/" + rel);
  std::optional<WebViewStore> web;
  {
    // A 5 ms poll lets the background copies below happen well within the wait.
    StorageKeeper keeper(dir.path, {.poll = std::chrono::milliseconds(5), .quiet_polls = 2});
    web.emplace(dir.file(rel));  // made after the keeper started, as in a first session
    web->set("orvi.profiles", "first");
    ASSERT_TRUE(eventually([&] { return items_of(kept) == Items{{"orvi.profiles", "first"}}; }));
    web->set("orvi.profiles", "second");
    ASSERT_TRUE(eventually([&] { return items_of(kept) == Items{{"orvi.profiles", "second"}}; }));
    // finish is given up to 30 seconds for its last look and copy.
    keeper.finish(std::chrono::seconds(30));
  }
  // A keeper that would not look again for an hour: only its last look copies the change.
  StorageKeeper keeper(dir.path, {.poll = std::chrono::hours(1)});
  web->set("orvi.profiles", "just before the exit");
  keeper.finish(std::chrono::seconds(30));
  EXPECT_EQ(items_of(kept), (Items{{"orvi.profiles", "just before the exit"}}));
  // This keeper made exactly one copy, the final look at finish, because its hourly poll never
  // came.
  EXPECT_EQ(keeper.copies(), 1);
}
}  // namespace
}  // namespace orvi::shell
