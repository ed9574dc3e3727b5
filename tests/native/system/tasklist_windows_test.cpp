// The "tasklist" query on Windows: the program search, the process with captured output,
// and the command over a stand-in tasklist.exe that records what it was given.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h, which defines its types
#include <shellapi.h>

#include <fstream>

#include "common/win32_text.hpp"
#include "system/child_process.hpp"
#include "system/system_commands.hpp"
#include "windows_support.hpp"

using nlohmann::json;
using orvi::system::find_program;
using orvi::system::quote_argument;
using orvi::system::run_captured;
using orvi::test::ScopedWideEnv;
using orvi::test::TempFolder;

namespace {
// A wide time limit for runs that are expected to finish, so a slow machine does not fail them.
constexpr std::chrono::milliseconds kGenerous{60000};

// GetSystemDirectoryW returns the number of characters written, used directly as the string
// length.
std::wstring system_folder() {
  wchar_t buf[MAX_PATH];
  return std::wstring(buf, ::GetSystemDirectoryW(buf, MAX_PATH));
}

// The stand-in told what to print, with its record of each run.
class FakeTasklist {
 public:
  // Members are built in declaration order: the folder first, then the paths inside it, then the
  // variables that point the fake tasklist at them; destruction runs in reverse, restoring the
  // variables before the folder goes.
  FakeTasklist()
      : log_(dir_.path() / "runs.jsonl"),
        output_(dir_.path() / "output.csv"),
        log_env_(L"ORVI_FAKE_TASKLIST_LOG", log_.wstring()),
        output_env_(L"ORVI_FAKE_TASKLIST_OUTPUT", output_.wstring()) {}
  // Binary mode keeps "\r\n" in the bytes unchanged on Windows.
  void prints(const std::string& bytes) { std::ofstream(output_, std::ios::binary) << bytes; }
  // The log holds one JSON object per run, one per line; a missing log gives an empty list.
  std::vector<json> runs() const {
    std::vector<json> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }

 private:
  TempFolder dir_;
  std::filesystem::path log_, output_;
  ScopedWideEnv log_env_, output_env_;
};

orvi::CommandResult title(const std::string& name) {
  return orvi::system::get_window_title(name);
}
}  // namespace

TEST(windows_tasklist, arguments_reach_the_program_unchanged) {
  // The arguments cover the cases Windows quoting treats specially: spaces, empty text, quotes,
  // backslashes before quotes or at the end, tabs and non-ASCII text.
  const std::vector<std::wstring> arguments = {
      L"plain",       L"two words", L"",         L"\"quoted\"",    L"trailing\\",
      L"back\\\\\"q", L"tab\there", L"a\\b c\\", L"imagename eq ", L"Zoë ☕",
  };
  std::wstring line = L"prog";
  for (const auto& a : arguments) line += L" " + quote_argument(a);
  int count = 0;
  // The joined line must split back into exactly the given arguments, plus the program name as the
  // first entry.
  wchar_t** parsed = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(parsed, nullptr);
  ASSERT_EQ(count, static_cast<int>(arguments.size()) + 1);
  for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(parsed[i + 1], arguments[i]) << i;
  ::LocalFree(parsed);

  // And as the started program's own C runtime reads them.
  FakeTasklist fake;
  auto program = find_program(L"tasklist");
  ASSERT_TRUE(program.has_value()) << program.error();
  auto run = run_captured(*program, arguments, CREATE_NO_WINDOW, kGenerous);
  ASSERT_TRUE(run.has_value()) << run.error();
  auto runs = fake.runs();
  ASSERT_EQ(runs.size(), 1u);
  json expected = json::array();
  // The fake tasklist records its arguments as UTF-8, so the expected list is converted the same
  // way.
  for (const auto& a : arguments) expected.push_back(*orvi::win32::utf8_from_wide(a));
  EXPECT_EQ(runs[0]["args"], expected);
}

TEST(windows_tasklist, the_program_search_skips_the_working_folder) {
  auto tasklist = find_program(L"tasklist");
  ASSERT_TRUE(tasklist.has_value());
  // find_program must find the fake tasklist beside the test executable before the one in the
  // system folder.
  EXPECT_EQ(std::filesystem::path(*tasklist), orvi::test::beside_us() / "tasklist.exe")
      << "our own folder comes before the system folder";
  auto cmd = find_program(L"cmd.exe");
  ASSERT_TRUE(cmd.has_value());
  EXPECT_EQ(std::filesystem::path(*cmd), std::filesystem::path(system_folder()) / "cmd.exe");

  TempFolder dir;
  std::filesystem::copy_file(orvi::test::beside_us() / "tasklist.exe",
                             dir.path() / "orvi-search-probe.exe");
  // With the probe's folder as the working folder, the search must still not find it there.
  wchar_t previous[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, previous);
  ::SetCurrentDirectoryW(dir.path().c_str());
  EXPECT_FALSE(find_program(L"orvi-search-probe").has_value()) << "found in the working folder";
  ::SetCurrentDirectoryW(previous);
  {
    // A PATH entry in quotes is searched with its quotes removed, and an entry that does not exist
    // is passed over.
    ScopedWideEnv path(L"PATH", L"C:\\nowhere;\"" + dir.path().wstring() + L"\"");
    auto found = find_program(L"orvi-search-probe");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(std::filesystem::path(*found), dir.path() / "orvi-search-probe.exe");
  }
  // A name that reaches into another folder is refused.
  EXPECT_FALSE(find_program(L"..\\tasklist").has_value());
}

TEST(windows_tasklist, the_command_runs_the_six_arguments_and_reads_the_csv) {
  FakeTasklist fake;
  // Four rows for one image: "N/A", a title equal to the image name, the song title, and a later
  // title.
  fake.prints(
      "\"Spotify.exe\",\"1\",\"Console\",\"1\",\"10 K\",\"Running\",\"PC\\\\me\",\"0:00:01\","
      "\"N/A\"\r\n"
      "\"Spotify.exe\",\"2\",\"Console\",\"1\",\"10 K\",\"Running\",\"PC\\\\me\",\"0:00:01\","
      "\"SPOTIFY.EXE\"\r\n"
      "\"Spotify.exe\",\"3\",\"Console\",\"1\",\"10 K\",\"Running\",\"PC\\\\me\",\"0:00:01\","
      "\"Artist - Song \xE2\x99\xAB\"\r\n"
      "\"Spotify.exe\",\"4\",\"Console\",\"1\",\"10 K\",\"Running\",\"PC\\\\me\",\"0:00:01\","
      "\"Later\"\r\n");
  // The first two rows are skipped and the third row's title is returned; the fourth is never
  // reached.
  EXPECT_EQ(title("Spotify.exe"), orvi::CommandResult("Artist - Song \xE2\x99\xAB"));
  // With an empty name, "SPOTIFY.EXE" no longer equals the name given, so the second row is
  // returned.
  EXPECT_EQ(title(""), orvi::CommandResult("SPOTIFY.EXE"))
      << "the image-name skip compares with the name given";
  auto runs = fake.runs();
  ASSERT_EQ(runs.size(), 2u);
  // The filter text is passed as a single argument, even when the name is empty.
  EXPECT_EQ(runs[0]["args"], json({"/fo", "csv", "/v", "/nh", "/fi", "imagename eq Spotify.exe"}));
  EXPECT_EQ(runs[1]["args"], json({"/fo", "csv", "/v", "/nh", "/fi", "imagename eq "}));
  for (const auto& run : runs) {
    EXPECT_EQ(run["stdin_bytes"], 0) << "standard input is empty";
    EXPECT_EQ(run["console_window"], false) << "CREATE_NO_WINDOW";
  }

  // Output that is not CSV comes back as it is, without its line end.
  fake.prints("INFO: No tasks are running which match the specified criteria.\r\n");
  EXPECT_EQ(title("Spotify.exe"),
            orvi::CommandResult("INFO: No tasks are running which match the specified criteria."));
  // Empty output yields a null result.
  fake.prints("");
  EXPECT_EQ(title("Spotify.exe"), orvi::CommandResult(nullptr));
}

TEST(windows_tasklist, names_that_fail_the_check_run_nothing) {
  FakeTasklist fake;
  // Each of these fails the plain-name check, so a null result is returned and the empty log shows
  // no program was started.
  for (const char* name : {"Spotify Premium.exe", "a\"b", "..\\x.exe", "*", "Zoë.exe"}) {
    EXPECT_EQ(title(name), orvi::CommandResult(nullptr)) << name;
  }
  EXPECT_TRUE(fake.runs().empty());
}

TEST(windows_tasklist, both_outputs_are_read_to_their_end) {
  // In flood mode the fake tasklist writes 1 MiB to each output stream, and neither may come back
  // cut short.
  ScopedWideEnv flood(L"ORVI_FAKE_TASKLIST_MODE", L"flood");
  auto program = find_program(L"tasklist");
  ASSERT_TRUE(program.has_value());
  auto run = run_captured(*program, {}, CREATE_NO_WINDOW, kGenerous);
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->out, std::string(1 << 20, 'o'));
  EXPECT_EQ(run->err, std::string(1 << 20, 'e'));
  EXPECT_EQ(run->exit_code, 0u);
}

TEST(windows_tasklist, failures_to_start_or_end_are_errors) {
  // A program that cannot be started gives an error beginning with the failing call's name.
  auto missing = run_captured(L"C:\\orvi-nowhere\\tasklist.exe", {}, CREATE_NO_WINDOW, kGenerous);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("CreateProcessW: ")) << missing.error();

  ScopedWideEnv hang(L"ORVI_FAKE_TASKLIST_MODE", L"hang");
  auto program = find_program(L"tasklist");
  ASSERT_TRUE(program.has_value());
  // In hang mode the program never ends, so the 300 ms limit must end the wait with an error
  // naming the limit.
  auto stuck = run_captured(*program, {}, CREATE_NO_WINDOW, std::chrono::milliseconds(300));
  ASSERT_FALSE(stuck.has_value());
  EXPECT_EQ(stuck.error(), "the program did not end within 300 ms");
}

// Wine's own tasklist, where it answers: started, waited for and read like the real one.
TEST(windows_tasklist, the_systems_own_tasklist_runs) {
  const std::wstring real = system_folder() + L"\\tasklist.exe";
  if (::GetFileAttributesW(real.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no tasklist.exe in the system folder";
  }
  auto run =
      run_captured(real, {L"/fo", L"csv", L"/v", L"/nh", L"/fi", L"imagename eq system_tests.exe"},
                   CREATE_NO_WINDOW, kGenerous);
  ASSERT_TRUE(run.has_value()) << run.error();
  // An empty output is accepted; otherwise the listing must name this test executable.
  if (run->out.empty()) {
    std::cout << "note: the system's tasklist printed nothing (Wine's is a stub)\n";
  } else {
    EXPECT_NE(run->out.find("system_tests.exe"), std::string::npos) << run->out;
  }
}
