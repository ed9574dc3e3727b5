// The Windows system reader against the running system.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/json_text.hpp"
#include "system/system_commands.hpp"
#include "windows_support.hpp"

using nlohmann::ordered_json;
using orvi::system::SystemState;
using orvi::test::ScopedWideEnv;

namespace {
bool lists(SystemState& state, const std::string& name) {
  auto result = orvi::system::get_processes(state);
  EXPECT_TRUE(result.has_value());
  const auto& names = *result;
  return std::find(names.begin(), names.end(), ordered_json(name)) != names.end();
}
}  // namespace

// Total memory is compared in whole MiB: shifting the byte count right by 20 drops the remainder,
// so 1610612736 bytes gives 1536, and used memory must fall between 1 MiB and that total.
TEST(windows_system_reader, figures_come_from_the_system) {
  SystemState state;
  auto stats = orvi::system::get_system_stats(state);
  ASSERT_TRUE(stats.has_value());
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  ASSERT_TRUE(::GlobalMemoryStatusEx(&status));
  EXPECT_EQ((*stats)["ramTotalMb"], status.ullTotalPhys >> 20);
  EXPECT_GT((*stats)["ramUsedMb"].get<uint64_t>(), 0u);
  EXPECT_LE((*stats)["ramUsedMb"].get<uint64_t>(), (*stats)["ramTotalMb"].get<uint64_t>());
  const float cpu = (*stats)["cpuPercent"].get<float>();
  EXPECT_GE(cpu, 0.0f);
  EXPECT_LE(cpu, 100.0f);
  // The suite hands over the Linux host name, which Wine reports as the DNS host name.
  char expected[256] = {};
  // GetEnvironmentVariableA returns 0 when the variable is unset, so the assertion fails with a
  // hint naming the script that sets it.
  ASSERT_GT(::GetEnvironmentVariableA("ORVI_EXPECTED_HOSTNAME", expected, sizeof expected), 0u)
      << "run by scripts/suites/80-windows-native.sh";
  EXPECT_EQ((*stats)["hostname"], expected);
  const std::string keys = orvi::json_text(*stats);
  // Checking the start of the written text tests key order, which comparing values alone would
  // not.
  EXPECT_TRUE(keys.starts_with("{\"cpuPercent\":")) << keys;
}

// The same state object is asked before, during and after the probe runs, so the table must be
// read again on each call.
TEST(windows_system_reader, process_table_follows_a_process_we_start) {
  orvi::test::TempFolder dir;
  SystemState state;
  // The table holds names lower-cased, so the probe started as ÖrviProbe-ÜNÏ.exe is looked for in
  // this form.
  const std::string name = "örviprobe-ünï.exe";  // lower-cased by the reader's caller
  EXPECT_FALSE(lists(state, name));
  orvi::test::Probe probe(dir.path(), L"ÖrviProbe-ÜNÏ.exe");
  ASSERT_TRUE(probe.running());
  EXPECT_TRUE(lists(state, name));
  probe.end();
  EXPECT_FALSE(lists(state, name));
}

TEST(windows_system_reader, user_name_comes_from_the_first_valid_variable) {
  struct Row {
    std::optional<std::wstring> username, user;
    std::string expected;
  };
  // USERNAME is tried before USER; a set but empty USERNAME wins, one that is not valid Unicode
  // falls through to USER, and "user" is used when neither gives a valid value.
  const Row rows[] = {
      {L"", L"bob", ""},  // set but empty still counts
      {std::nullopt, L"bob", "bob"},
      {L"Zoë", L"bob", "Zoë"},
      {L"bad\xD800", L"bob", "bob"},  // an unpaired surrogate is not Unicode
      {L"bad\xD800", L"\xDC00", "user"},
      {std::nullopt, std::nullopt, "user"},
  };
  // One state serves every row, so the name must be read on each call and not kept from the first.
  SystemState state;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    ScopedWideEnv a(L"USERNAME", row.username);
    ScopedWideEnv b(L"USER", row.user);
    auto result = orvi::system::get_system_stats(state);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)["username"], row.expected);
  }
}
