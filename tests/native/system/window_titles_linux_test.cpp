/*
 * Tests get_window_title against a private Xvfb server. The suite starts Xvfb once, reads the
 * display number it picks and exports DISPLAY, so every X11 test shares one server. Each test
 * starts the fixture program with a list of window descriptions, waits for it to print "ready",
 * asks for titles by process name, then stops it. If Xvfb cannot be executed, the X11 tests are
 * skipped rather than failed. The last test removes DISPLAY and expects a null title.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "system/system_commands.hpp"

namespace {
// A started program with its standard input and output on pipes. It is killed when this
// test process dies, so a crashed test leaves no X server behind.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
};
Child start(const std::vector<std::string>& args) {
  int in[2], out[2];
  // On pipe failure this returns the default Child with pid -1; stop() then skips kill and waitpid
  // for it.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // This is read before fork so the child can tell whether the parent already died before prctl
  // took effect.
  const pid_t parent = getpid();
  Child child{fork(), in[1], out[0]};
  if (child.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl would never send the death signal, so the child leaves at
    // once.
    if (getppid() != parent) _exit(1);
    // dup2 does not copy O_CLOEXEC, so only standard input and output survive exec.
    dup2(in[0], 0);
    dup2(out[1], 1);
    execvp(argv[0], argv.data());
    // Exit code 127 marks a failed exec, which SetUpTestSuite reads as Xvfb not being installed.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  return child;
}

// One line from `fd`, waiting at most ten seconds.
std::string read_line(int fd) {
  std::string line;
  char c;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    // Timeout, end of file and error all end the line early, so an empty result means nothing
    // arrived. Reading one byte at a time consumes nothing past the newline.
    if (poll(&p, 1, 10000) <= 0 || read(fd, &c, 1) != 1 || c == '\n') return line;
    line += c;
  }
}

void stop(Child& child, int* status = nullptr) {
  close(child.in);
  close(child.out);
  // The guard also keeps kill from receiving -1, which would signal every process we may signal.
  if (child.pid <= 0) return;  // never started: nothing to end
  kill(child.pid, SIGTERM);
  waitpid(child.pid, status, 0);
}

class X11Window : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Xvfb picks a free display number itself and writes it to the given descriptor.
    int display[2];
    ASSERT_EQ(pipe(display), 0);
    // Only the read end is marked close-on-exec, so Xvfb inherits the write end it is told about.
    fcntl(display[0], F_SETFD, FD_CLOEXEC);
    Child xvfb = start({"Xvfb", "-displayfd", std::to_string(display[1]), "-nolisten", "tcp",
                        "-screen", "0", "320x240x24"});
    // Closing our copy of the write end lets read_line see end of file if Xvfb exits without
    // writing.
    close(display[1]);
    const std::string number = read_line(display[0]);
    close(display[0]);
    if (number.empty()) {
      int status = 0;
      stop(xvfb, &status);
      missing_ = WIFEXITED(status) && WEXITSTATUS(status) == 127;
      ASSERT_TRUE(missing_) << "Xvfb gave no display number";
      return;
    }
    server_ = xvfb;
    setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (server_) stop(*server_);
    server_.reset();
  }
  void SetUp() override {
    if (missing_) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(server_.has_value());
  }

  // Runs the fixture with these windows until the end of `check`.
  template <class F>
  void with_windows(std::vector<std::string> windows, F&& check) {
    // The fixture path becomes argv[0] and each window description becomes one argument.
    windows.insert(windows.begin(), ORVI_X11_WINDOW_FIXTURE);
    Child fixture = start(windows);
    ASSERT_EQ(read_line(fixture.out), "ready");
    check();
    stop(fixture);
  }
  static inline std::optional<Child> server_;
  static inline bool missing_ = false;
};

nlohmann::ordered_json title_of(const std::string& name) {
  auto result = orvi::system::get_window_title(name);
  EXPECT_TRUE(result.has_value());
  // "no answer" matches no expected value, so a missing result also fails the caller's comparison.
  return result.value_or("no answer");
}
}  // namespace

TEST_F(X11Window, first_usable_title_of_the_named_process_wins) {
  with_windows(
      {"none:", "net:", "net:N/A", "net:ORVI_window_FIXTURE", "net:Artist — Song ♫", "net:Later"},
      [] {
        EXPECT_EQ(title_of("orvi_window_fixture"), "Artist — Song ♫");
        EXPECT_EQ(title_of("ORVI_WINDOW_FIXTURE"), "Artist — Song ♫");
        EXPECT_EQ(title_of("Orvi_Window_Fixture.EXE"), "Artist — Song ♫");  // a Windows name
        EXPECT_EQ(title_of("orvi_window_fixture.ex"), nullptr);
        EXPECT_EQ(title_of("orvi_window_fix"), nullptr);  // the kernel's cut name
        EXPECT_EQ(title_of("Spotify.exe"), nullptr);
        EXPECT_EQ(title_of("orvi window fixture"), nullptr);
      });
}

TEST_F(X11Window, titles_fall_back_to_wm_name_and_keep_lower_case_na) {
  with_windows({"wm:Café Olé"}, [] { EXPECT_EQ(title_of("orvi_window_fixture"), "Café Olé"); });
  with_windows({"net:n/a"}, [] { EXPECT_EQ(title_of("orvi_window_fixture"), "n/a"); });
  with_windows({"none:"}, [] { EXPECT_EQ(title_of("orvi_window_fixture"), nullptr); });
}

TEST(window_title, no_display_answers_null) {
  const char* old = getenv("DISPLAY");
  // The value is copied before unsetenv, since the pointer from getenv need not stay valid
  // afterwards.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  unsetenv("DISPLAY");
  auto result = orvi::system::get_window_title("sleep");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, nullptr);
  // Restoring DISPLAY lets later X11 tests in this process still reach the shared Xvfb.
  if (saved) setenv("DISPLAY", saved->c_str(), 1);
}
