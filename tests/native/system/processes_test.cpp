#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fake_proc.hpp"
#include "system/system_commands.hpp"

using nlohmann::ordered_json;
using orvi::system::ProcSystemReader;
using orvi::system::SystemState;

namespace {
SystemState state_over(const orvi::test::FakeProc& proc) {
  return SystemState(std::make_unique<ProcSystemReader>(proc.root()));
}

ordered_json processes(SystemState& state) {
  auto result = orvi::system::get_processes(state);
  EXPECT_TRUE(result.has_value());
  return result.value_or(nullptr);
}
}  // namespace

TEST(get_processes, lower_cases_sorts_by_bytes_and_keeps_each_name_once) {
  orvi::test::FakeProc proc;
  proc.file("self", "not a process");
  proc.add(100, "Spotify.exe");
  proc.add(101, "spotify.exe");
  proc.add(102, "SPOTIFY.EXE");
  proc.add(110, "valorant.exe");
  proc.add(111, "VALORANT-Win64-", "/games/VALORANT-Win64-Shipping.exe", "");
  proc.add(112, "cs2.exe");
  proc.add(113, "discord.exe");
  proc.add(120, "ÉCLAIR.EXE");
  proc.add(121, "zzz");
  proc.add(130, "ΟΔΟΣ");      // final sigma
  proc.add(131, "ΟΔΟΣ.EXE");  // not final: a letter follows the dot
  proc.add(132, "İSTANBUL");  // lower-cases to a longer text
  proc.add(140, "bad\xff");
  auto state = state_over(proc);
  EXPECT_EQ(processes(state),
            ordered_json({"bad\xEF\xBF\xBD", "cs2.exe", "discord.exe", "i\xCC\x87stanbul",
                          "spotify.exe", "valorant-win64-shipping.exe", "valorant.exe", "zzz",
                          "éclair.exe", "οδος", "οδοσ.exe"}));
}

TEST(get_processes, cut_names_come_whole_from_the_executable_or_the_command_line) {
  struct Row {
    const char* comm;
    const char* exe;
    std::string cmdline;
    const char* expected;
  };
  using namespace std::string_literals;
  const Row rows[] = {
      {"gnome-calculato", "", "/usr/bin/gnome-calculator\0--x\0"s, "gnome-calculator"},
      {"updater-service", "/opt/updater-service-v2 (deleted)", "", "updater-service-v2"},
      {"some-long-proce", "/usr/bin/other", "other-thing\0"s, "some-long-proce"},
      {"kworker/u16:0-e", "", "", "kworker/u16:0-e"},
      {"exactly-fifteen", "/bin/exactly-fifteen", "", "exactly-fifteen"},
      {"short", "/usr/bin/short-and-longer", "", "short"},  // not cut, taken as it is
      // A Windows program under Wine: the loader is the executable, argv[0] a Windows path.
      {"Valorant-Win64-", "/usr/lib/wine/wine64", "C:\\Riot\\Valorant-Win64-Shipping.exe\0"s,
       "valorant-win64-shipping.exe"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    orvi::test::FakeProc proc;
    proc.add(500, row.comm, row.exe, row.cmdline);
    auto state = state_over(proc);
    EXPECT_EQ(processes(state), ordered_json({row.expected}));
  }
}

TEST(get_processes, unnamed_processes_get_the_fallback_name) {
  orvi::test::FakeProc proc;
  proc.add(4, "");
  proc.add(77, "");
  auto state = state_over(proc);
  EXPECT_EQ(processes(state), ordered_json({"<no name> process 77", "system"}));
  EXPECT_EQ(orvi::system::unnamed_process_name(0), "Idle");
}

TEST(get_processes, follows_ended_started_and_re_executed_processes) {
  orvi::test::FakeProc proc;
  proc.add(10, "valorant.exe");
  proc.add(11, "cs2.exe");
  proc.add(12, "a-very-long-nam", "/bin/a-very-long-name-one");
  auto state = state_over(proc);
  EXPECT_EQ(processes(state), ordered_json({"a-very-long-name-one", "cs2.exe", "valorant.exe"}));

  proc.remove(10);
  proc.add(20, "newgame.exe");
  proc.remove(11);
  proc.add(11, "hl2.exe");  // same id, another program
  proc.remove(12);
  proc.add(12, "a-very-long-nax", "/bin/a-very-long-nax-two");
  EXPECT_EQ(processes(state), ordered_json({"a-very-long-nax-two", "hl2.exe", "newgame.exe"}));
  // Nothing else moves the table: figures refresh only processor and memory.
  proc.add(30, "late.exe");
  ASSERT_TRUE(orvi::system::get_system_stats(state).has_value());
  std::vector<std::string> seen;
  state.snapshot->for_each_process([&](std::string_view n) { seen.emplace_back(n); });
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "late.exe"), 0);
}

// An exec in progress has its new comm but not yet its command line: the cut name seen then
// is made whole by a later refresh.
TEST(get_processes, a_name_cut_in_the_middle_of_an_exec_is_made_whole_later) {
  orvi::test::FakeProc proc;
  proc.add(40, "orvi-probe-slee", "/usr/bin/sleep");
  auto state = state_over(proc);
  EXPECT_EQ(processes(state), ordered_json({"orvi-probe-slee"}));
  proc.remove(40);
  proc.add(40, "orvi-probe-slee", "/usr/bin/sleep",
           std::string("/tmp/orvi-probe-sleeper\0"
                       "30\0",
                       27));
  EXPECT_EQ(processes(state), ordered_json({"orvi-probe-sleeper"}));
}

TEST(get_processes, an_unreadable_tree_gives_an_empty_list) {
  SystemState state(std::make_unique<ProcSystemReader>("/nonexistent/orvi-proc"));
  EXPECT_EQ(processes(state), ordered_json::array());
}

// Real /proc: a child started under a long non-ASCII name (the kernel cuts it to 15 bytes)
// appears whole and lower-cased, and is gone once it has ended.
TEST(get_processes, sees_a_real_child_appear_and_go) {
  orvi::test::FakeProc folder;  // just a temporary folder for the link
  const auto link = folder.root() / "Orvi-Probe-Sleeper-Éx";
  std::filesystem::create_symlink("/bin/sleep", link);
  const std::string path = link.string();
  char arg1[] = "30";
  char* argv[] = {const_cast<char*>(path.c_str()), arg1, nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);

  SystemState state;
  auto listed = [&] {
    auto list = processes(state);
    return std::find(list.begin(), list.end(), "orvi-probe-sleeper-éx") != list.end();
  };
  bool appeared = false;
  // exec may still be under way, for long on a loaded machine
  for (int i = 0; i < 1000 && !(appeared = listed()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(appeared);

  kill(child, SIGKILL);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(listed());
}
