/*
 * Tests prepare_data_folder, which runs at each start over an app data folder. It creates the
 * folder and reports whether it is writable and whether anything is stored. It also brings the web
 * view's LocalStorage database back, either from a kept copy or from a file set aside under a
 * .held name. report_json turns the report into the facts the page shows, and data_folder_room
 * checks free disk room for a write of a given length. The storage fixture writes and reads the
 * databases.
 */
#include "shell/data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>

#include "storage_fixture.hpp"
#include "support.hpp"

namespace orvi::shell {
namespace {
namespace fs = std::filesystem;
using test::Items;
using test::items_of;
using test::read_file;
using test::store;
using test::TempDir;
using test::write_file;

// The path below the data folder where the web view keeps its LocalStorage database; each test
// writes its items there.
constexpr const char* kDatabase = "storage/s/o/LocalStorage/localstorage.sqlite3";

TEST(data_folder, a_start_brings_back_what_the_web_view_lost_since_the_last_one) {
  for (bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "deleted" : "emptied");
    TempDir dir;
    const std::string live = dir.file(kDatabase);
    store(live, {{"orvi.profiles", "the user's profiles"}});
    // This first start finds the items and, as the restore below shows, keeps a copy to bring them
    // back from.
    EXPECT_TRUE(prepare_data_folder(dir.path).stored);

    // What the web view does at an exit after reading the database as empty.
    fs::remove(live);
    // Both ways the web view loses the data are covered: the file gone, or a database whose table
    // is empty.
    if (!deleted) store(live, {});

    DataFolderReport report = prepare_data_folder(dir.path);
    EXPECT_TRUE(report.writable);
    EXPECT_TRUE(report.stored);
    EXPECT_EQ(items_of(live), (Items{{"orvi.profiles", "the user's profiles"}}));
  }
}

TEST(data_folder, each_start_keeps_the_newest_store_and_a_deletion_stays_deleted) {
  TempDir dir;
  const std::string live = dir.file(kDatabase);
  store(live, {{"orvi.profiles", "two profiles"}});
  prepare_data_folder(dir.path);
  // The next start replaces the kept copy with this newer store. The restore below therefore
  // brings back the one-profile text, and the deleted profile does not come back.
  store(live, {{"orvi.profiles", "one profile: the other deleted"}});
  prepare_data_folder(dir.path);
  fs::remove(live);
  EXPECT_TRUE(prepare_data_folder(dir.path).stored);
  EXPECT_EQ(items_of(live), (Items{{"orvi.profiles", "one profile: the other deleted"}}));
}

TEST(data_folder, a_database_held_aside_on_a_full_disk_is_put_back_unless_one_was_made_since) {
  for (bool made_since : {false, true}) {
    SCOPED_TRACE(made_since ? "a new database in its place" : "nothing in its place");
    TempDir dir;
    const std::string live = dir.file(kDatabase);
    store(live, {{"orvi.profiles", "held"}});
    // What a start on a full disk leaves: the database renamed aside, no kept copy yet.
    fs::rename(live, live + ".held");
    if (made_since) store(live, {{"orvi.settings", "made since"}});
    EXPECT_TRUE(prepare_data_folder(dir.path).stored);
    const Items expected =
        made_since ? Items{{"orvi.settings", "made since"}} : Items{{"orvi.profiles", "held"}};
    EXPECT_EQ(items_of(live), expected);
    // The .held file goes once it has been put back. When a newer database stands in its place,
    // the held one is left beside it unused.
    EXPECT_EQ(fs::exists(live + ".held"), made_since);
  }
}

TEST(data_folder, a_first_start_makes_the_folder_and_finds_nothing_stored) {
  TempDir dir;
  DataFolderReport report = prepare_data_folder(dir.file("new/app"));
  EXPECT_TRUE(fs::is_directory(dir.file("new/app")));
  EXPECT_TRUE(report.writable);
  EXPECT_FALSE(report.stored);
  // A writable report with no problem carries just the two flags, with keys in sorted order.
  EXPECT_EQ(report_json(report).dump(), R"({"stored":false,"writable":true})");
}

TEST(data_folder, a_folder_that_cannot_be_made_is_reported_with_its_reason) {
  TempDir dir;
  write_file(dir.file("file"), "");
  DataFolderReport report = prepare_data_folder(dir.file("file/app"));
  EXPECT_FALSE(report.writable);
  // Making a folder under a regular file fails with the system's Not a directory; the report
  // classes that as denied and keeps the system's text as detail.
  EXPECT_EQ(report.problem, "denied");
  // Facts only: the page words the notice.
  EXPECT_EQ(report_json(report).dump(),
            R"({"detail":"Not a directory","folder":")" + dir.file("file/app") +
                R"(","problem":"denied","stored":false,"writable":false})");
}

TEST(data_folder, has_room_for_a_write_only_when_the_disk_holds_its_stored_size_and_the_log) {
  TempDir dir;
  struct statvfs fs_info {};
  ASSERT_EQ(statvfs(dir.path.c_str(), &fs_info), 0);
  // The room an ordinary user can write: blocks available to non-root users times the fragment
  // size.
  const unsigned long long free =
      static_cast<unsigned long long>(fs_info.f_bavail) * fs_info.f_frsize;
  ASSERT_GT(free, 1u << 20) << "the test needs a little room in its temporary folder";
  // The web view stores a text as UTF-16, two bytes a unit, so as many units as the free room
  // holds bytes do not fit (even while others free some of the disk).
  struct Case {
    std::size_t length;
    bool writable;
  } cases[] = {{0, true}, {1000, true}, {free, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    DataFolderReport report = data_folder_room(dir.path, c.length);
    EXPECT_EQ(report.writable, c.writable);
    EXPECT_EQ(report.problem, c.writable ? "" : "full");
  }
}
}  // namespace
}  // namespace orvi::shell
