/*
 * Tests replace_file_atomically and own_executable_path. The replacement keeps the target's
 * permission bits, writes through a symbolic link to the file it points at, and on a failed write
 * leaves the old contents with no temporary file beside them. It refuses a missing path or a
 * folder. listing gives the sorted entry names of a folder, so a test can check that nothing
 * besides the target was left.
 */
#include "shell/services/self_replace.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support.hpp"

namespace orvi::shell::services {
namespace {
// Sorted because directory_iterator yields entries in no set order.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(self_replace, replaces_the_file_keeping_its_mode_and_leaves_nothing_beside_it) {
  test::TempDir dir;
  auto target = dir.file("orvi-zovezoda");
  test::write_file(target, "old");
  ::chmod(target.c_str(), 0750);
  ASSERT_TRUE(replace_file_atomically(target, "new program"));
  EXPECT_EQ(test::read_file(target), "new program");
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  // No temporary file is left beside the target after a successful replace.
  EXPECT_EQ(listing(dir.path), std::vector<std::string>{"orvi-zovezoda"});
}

TEST(self_replace, replaces_what_a_link_points_at_and_keeps_the_link) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  test::write_file(dir.file("real/orvi"), "old");
  std::filesystem::create_symlink(dir.file("real/orvi"), dir.file("orvi"));
  ASSERT_TRUE(replace_file_atomically(dir.file("orvi"), "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("orvi")));
  EXPECT_EQ(test::read_file(dir.file("real/orvi")), "new");
}

TEST(self_replace, a_failed_write_leaves_the_old_file_and_no_temporary_file) {
  test::TempDir dir;
  auto target = dir.file("orvi-zovezoda");
  test::write_file(target, "old");
  // In a child whose file-size limit makes the write fail half-way.
  pid_t pid = ::fork();
  // The child process takes the file-size limit, so the test process keeps its own limits.
  // Ignoring SIGXFSZ turns the over-limit write into an error return instead of killing the child.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // A 100-byte limit against 1000 bytes of new contents makes the write fail partway.
    rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto r = replace_file_atomically(target, std::string(1000, 'n'));
    ::_exit(!r && r.error().starts_with("could not write " + dir.path + "/.orvi-zovezoda.update-")
                ? 0
                : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(test::read_file(target), "old");
  EXPECT_EQ(listing(dir.path), std::vector<std::string>{"orvi-zovezoda"});
}

TEST(self_replace, refuses_a_missing_target_or_a_folder) {
  test::TempDir dir;
  EXPECT_EQ(replace_file_atomically(dir.file("none"), "x").error(),
            "could not find " + dir.file("none") + ": No such file or directory");
  // A folder is refused with its own message, not the one for a missing path.
  EXPECT_EQ(replace_file_atomically(dir.path, "x").error(), dir.path + " is not a regular file");
}

TEST(self_replace, finds_our_own_executable) {
  // Compared with the canonical /proc/self/exe path, so links in the path cannot make the two
  // differ.
  EXPECT_EQ(own_executable_path().value(), std::filesystem::canonical("/proc/self/exe").string());
}
}  // namespace
}  // namespace orvi::shell::services
