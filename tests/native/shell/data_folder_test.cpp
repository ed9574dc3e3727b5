#include "shell/data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support.hpp"

namespace orvi::shell {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

constexpr const char* kDatabase = "localstorage/orvi_localhost_0.localstorage";

std::string database(const TempDir& dir) {
  return dir.file(kDatabase);
}

TEST(data_folder, brings_back_a_database_the_web_view_deleted_or_emptied) {
  for (bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "deleted" : "emptied to nothing");
    TempDir dir;
    fs::create_directories(dir.file("localstorage"));
    write_file(database(dir), "the user's profiles");
    EXPECT_TRUE(prepare_data_folder(dir.path).stored);

    // What the web view does at exit after reading the database as empty.
    fs::remove(database(dir));
    write_file(database(dir) + "-wal", "a log of the deleted database");
    if (!deleted) write_file(database(dir), "");

    DataFolderReport report = prepare_data_folder(dir.path);
    EXPECT_TRUE(report.writable);
    EXPECT_TRUE(report.stored);
    EXPECT_EQ(read_file(database(dir)), "the user's profiles");
    EXPECT_FALSE(fs::exists(database(dir) + "-wal"));
  }
}

TEST(data_folder, keeps_the_newer_database_and_follows_it) {
  TempDir dir;
  fs::create_directories(dir.file("localstorage"));
  write_file(database(dir), "first");
  prepare_data_folder(dir.path);
  // Replaced by a new file (not changed in place): the link must follow the new one.
  fs::remove(database(dir));
  write_file(database(dir), "second");
  prepare_data_folder(dir.path);
  fs::remove(database(dir));
  prepare_data_folder(dir.path);
  EXPECT_EQ(read_file(database(dir)), "second");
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
