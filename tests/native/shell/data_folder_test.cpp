#include "shell/data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

constexpr const char* kDatabase = "storage/s/o/LocalStorage/localstorage.sqlite3";

TEST(data_folder, a_start_brings_back_what_the_web_view_lost_since_the_last_one) {
  for (bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "deleted" : "emptied");
    TempDir dir;
    const std::string live = dir.file(kDatabase);
    store(live, {{"orvi.profiles", "the user's profiles"}});
    EXPECT_TRUE(prepare_data_folder(dir.path).stored);

    // What the web view does at an exit after reading the database as empty.
    fs::remove(live);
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
  store(live, {{"orvi.profiles", "one profile: the other deleted"}});
  prepare_data_folder(dir.path);
  fs::remove(live);
  EXPECT_TRUE(prepare_data_folder(dir.path).stored);
  EXPECT_EQ(items_of(live), (Items{{"orvi.profiles", "one profile: the other deleted"}}));
}

TEST(data_folder, a_first_start_makes_the_folder_and_finds_nothing_stored) {
  TempDir dir;
  DataFolderReport report = prepare_data_folder(dir.file("new/app"));
  EXPECT_TRUE(fs::is_directory(dir.file("new/app")));
  EXPECT_TRUE(report.writable);
  EXPECT_FALSE(report.stored);
  EXPECT_EQ(report_json(report).dump(), R"({"stored":false,"writable":true})");
}

TEST(data_folder, a_folder_that_cannot_be_made_is_reported_with_its_reason) {
  TempDir dir;
  write_file(dir.file("file"), "");
  DataFolderReport report = prepare_data_folder(dir.file("file/app"));
  EXPECT_FALSE(report.writable);
  EXPECT_EQ(report.problem, "denied");
  EXPECT_EQ(report_json(report)["reason"], "the data folder can't be written (Not a directory)");
}
}  // namespace
}  // namespace orvi::shell
