#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orvi::test {
// A /proc tree in a temporary folder: per-process comm, exe link and cmdline, plus the
// global meminfo and stat files.
class FakeProc {
 public:
  FakeProc() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvi-proc-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  ~FakeProc() { std::filesystem::remove_all(root_); }
  FakeProc(const FakeProc&) = delete;
  FakeProc& operator=(const FakeProc&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // `comm` as the kernel writes it (line end added); an empty exe leaves the link out, as for
  // a kernel thread or another user's process.
  void add(int pid, const std::string& comm, const std::string& exe = "",
           const std::string& cmdline = "") {
    auto dir = root_ / std::to_string(pid);
    std::filesystem::create_directories(dir);
    write(dir / "comm", comm + "\n");
    write(dir / "cmdline", cmdline);
    if (!exe.empty()) std::filesystem::create_symlink(exe, dir / "exe");
  }
  void remove(int pid) { std::filesystem::remove_all(root_ / std::to_string(pid)); }
  void file(const std::string& name, const std::string& text) { write(root_ / name, text); }

 private:
  static void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  std::filesystem::path root_;
};
}  // namespace orvi::test
