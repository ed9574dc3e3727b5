/*
 * Tests how a download gets its path. reserve_download picks a free name in the download folder
 * and makes the folder if needed. download_name takes the file name from the page's address, and
 * download_failure_reason words the error. Each reserved path is written before the next call, so
 * the numbering sees the names already taken.
 */
#include "shell/download_folder.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace orvi::shell {
namespace {
using test::read_file;
using test::TempDir;
using test::write_file;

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
  // The number goes in before the first dot that is not the name's first character: twin.orvi.json
  // becomes twin (1).orvi.json and .orvi.json becomes .orvi (1).json. A slash becomes a dash so
  // ../up stays in the folder, and an empty name becomes download.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = reserve_download(folder, c.name);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, folder + "/" + c.made);
    write_file(*path, c.made);
  }
  // The first file still holds its own text: later reservations were numbered around it instead of
  // writing over it.
  EXPECT_EQ(read_file(folder + "/twin.orvi.json"), "twin.orvi.json");
}

TEST(download_folder, says_why_a_folder_takes_no_download) {
  TempDir dir;
  write_file(dir.file("plain"), "");
  const std::string folder = dir.file("plain/x");
  auto path = reserve_download(folder, "y");
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "the download folder " + folder + " can't be written (Not a directory)");
  // A write the web view began fails in a folder that has room: its own words are kept.
  EXPECT_EQ(download_failure_reason(dir.path, "Connection reset"),
            "the file couldn't be written (Connection reset)");
}

TEST(download_folder, takes_the_name_the_page_gave_in_the_address) {
  struct Case {
    const char* uri;
    const char* name;
  } cases[] = {
      {"blob:orvi://localhost/1#save-as=.orvi.json", ".orvi.json"},
      {"blob:orvi://localhost/1#save-as=caf%C3%A9%20night.orvi.json", "café night.orvi.json"},
      {"blob:orvi://localhost/1", "suggested.json"},
      {"blob:orvi://localhost/1#save-as=", "suggested.json"},
      {"blob:orvi://localhost/1#save-as=%zz", "suggested.json"},  // not an escape
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    // The name is the percent-decoded value after save-as= in the fragment. An empty value or an
    // invalid escape falls back to the suggested name.
    EXPECT_EQ(download_name(c.uri, "suggested.json"), c.name);
  }
}
}  // namespace
}  // namespace orvi::shell
