#include "shell/data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "shell/download_folder.hpp"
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
    EXPECT_EQ(fs::exists(live + ".held"), made_since);
  }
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

TEST(download_folder, is_read_like_xdg_user_dir_does) {
  struct Case {
    const char* dirs;  // user-dirs.dirs, or nullptr for none
    const char* expected;
  } cases[] = {
      {nullptr, "/home/ada/Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched files\"\n", "/home/ada/Fetched files"},
      {"# XDG_DOWNLOAD_DIR=\"/nope\"\nXDG_DOWNLOAD_DIR=\"/srv/in\"\n", "/srv/in"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/ada"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/say \\\"hi\\\"\"\n", "/home/ada/say \"hi\""},
      {"XDG_DOWNLOAD_DIR=\"relative\"\n", "/home/ada/Downloads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dirs ? c.dirs : "no file");
    TempDir config;
    if (c.dirs) write_file(config.file("user-dirs.dirs"), c.dirs);
    EXPECT_EQ(download_folder("/home/ada", config.path), c.expected);
  }
}

TEST(download_folder, numbers_a_taken_name_as_browsers_do_and_replaces_nothing) {
  TempDir dir;
  const std::string folder = dir.file("Downloads");  // made on first use
  struct Case {
    const char* name;
    const char* made;
  } cases[] = {
      {"twin.orvi.json", "twin.orvi.json"},
      {"twin.orvi.json", "twin (1).orvi.json"},
      {"twin.orvi.json", "twin (2).orvi.json"},
      {".orvi.json", ".orvi.json"},
      {".orvi.json", ".orvi (1).json"},
      {"plain", "plain"},
      {"plain", "plain (1)"},
      {"../up", "..-up"},
      {"", "download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = reserve_download(folder, c.name);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, folder + "/" + c.made);
    write_file(*path, c.made);
  }
  EXPECT_EQ(read_file(folder + "/twin.orvi.json"), "twin.orvi.json");
  EXPECT_FALSE(reserve_download(dir.file("Downloads/plain/x"), "y"));
}
}  // namespace
}  // namespace orvi::shell
