/*
 * Checks get_system_stats over fake /proc files and over a reader whose figures are all missing,
 * comparing the exact JSON text so key order is tested along with values. ScopedEnv sets USERNAME
 * and USER for each case and puts them back afterwards, which lets the user-name fallback be
 * traced row by row. The file also checks that float_json writes the shortest text that reads back
 * as the same float, that json_text matches the library writer for other values, and how invalid
 * UTF-8 is detected and replaced.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "common/json_text.hpp"
#include "fake_proc.hpp"
#include "system/system_commands.hpp"
#include "system/utf8.hpp"

using orvi::json_text;
using orvi::system::SystemState;

namespace {
// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is saved before the change so the destructor can restore it; an empty optional
  // unsets the variable.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  // name_ is a borrowed pointer, so the name must outlive the object; string literals do here.
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// On failure the error is already recorded and an empty text is returned, so the caller's
// comparison fails instead of reading a missing value.
std::string stats_text(SystemState& state) {
  auto result = orvi::system::get_system_stats(state);
  EXPECT_TRUE(result.has_value());
  return result ? json_text(*result) : "";
}

std::string real_host_name() {
  char buf[256] = {};
  // The last byte is kept zero so a name that fills the buffer stays terminated, since gethostname
  // need not terminate a cut name.
  gethostname(buf, sizeof buf - 1);
  return buf;
}

// A reader whose every figure is missing or unusable.
struct EmptyReader final : orvi::system::SystemReader {
  // Set by the test before the reader is handed to SystemState.
  orvi::system::MemoryFigures figures;
  void refresh_memory() override {}
  void refresh_cpu() override {}
  void refresh_processes() override {}
  orvi::system::MemoryFigures memory() const override { return figures; }
  // A NaN reading is written as a JSON null cpuPercent.
  float cpu_usage() const override { return std::numeric_limits<float>::quiet_NaN(); }
  void for_each_process(const std::function<void(std::string_view)>&) const override {}
  // No host name yields the text "unknown" in the output.
  std::optional<std::string> host_name() const override { return std::nullopt; }
};
}  // namespace

TEST(get_system_stats, writes_the_six_figures_in_order_from_proc) {
  ScopedEnv username("USERNAME", std::nullopt);
  ScopedEnv user("USER", "tester");
  orvi::test::FakeProc proc;
  // 1000 MiB + 512 KiB total, 500 MiB + 768 KiB available: the used figure comes from the
  // byte difference (499.75 MiB → 499), not from 1000 − 500.
  proc.file("meminfo",
            "MemTotal:        1024512 kB\nMemFree:          100 kB\n"
            "MemAvailable:     512768 kB\nSwapTotal:       0 kB\n");
  // This first sample only sets the starting point for the next measurement.
  proc.file("stat", "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 100 0 100 800 0 0 0 0 0 0\n");
  SystemState state(std::make_unique<orvi::system::ProcSystemReader>(proc.root()));
  const std::string host = ",\"hostname\":" + nlohmann::json(real_host_name()).dump();

  // +100 user, +100 system, +600 idle, +200 iowait (idle too), +50 guest (already in user).
  proc.file("stat", "cpu  200 0 200 1400 200 0 0 0 50 0\n");
  // Over the 1000 ticks counted (+100 user, +100 system, +600 idle, +200 iowait) 200 are busy,
  // giving 20; the percentage 49.9 matches the whole-MiB figures 499 of 1000 and not the byte
  // ratio of about 49.95.
  EXPECT_EQ(stats_text(state),
            "{\"cpuPercent\":20,\"ramUsedMb\":499,\"ramTotalMb\":1000,"
            "\"ramPercent\":49.9" +
                host + ",\"username\":\"tester\"}");

  // Each call measures since the previous one; an unchanged sample keeps the last figure.
  proc.file("stat", "cpu  250 0 250 1600 200 0 0 0 50 0\n");
  // The step from the last sample is +50 user, +50 system, +200 idle: 100 busy of 300 is 33.333332
  // as a float.
  EXPECT_EQ(stats_text(state).substr(0, 25), "{\"cpuPercent\":33.333332,\"");
  // A second call sees no change since the previous sample and repeats the last figure.
  EXPECT_EQ(stats_text(state).substr(0, 25), "{\"cpuPercent\":33.333332,\"");

  // Without MemAvailable the memory status counts as unreadable.
  proc.file("meminfo", "MemTotal:        1024512 kB\n");
  // All three memory figures drop to 0 while cpuPercent keeps its last value.
  EXPECT_EQ(stats_text(state),
            "{\"cpuPercent\":33.333332,\"ramUsedMb\":0,\"ramTotalMb\":0,"
            "\"ramPercent\":0" +
                host + ",\"username\":\"tester\"}");
}

TEST(get_system_stats, falls_back_when_figures_are_missing) {
  ScopedEnv username("USERNAME", "ops");
  // 1048575 bytes is one byte short of 1 MiB, and it gives the same all-zero memory output as a
  // total of 0.
  for (uint64_t total : {0ull, 1048575ull}) {  // unreadable, and below 1 MiB
    SCOPED_TRACE(total);
    auto reader = std::make_unique<EmptyReader>();
    reader->figures = {total, 0};
    SystemState state(std::move(reader));
    EXPECT_EQ(stats_text(state),
              "{\"cpuPercent\":null,\"ramUsedMb\":0,\"ramTotalMb\":0,"
              "\"ramPercent\":0,\"hostname\":\"unknown\",\"username\":\"ops\"}");
  }
}

TEST(get_system_stats, user_name_comes_from_the_first_valid_variable) {
  struct Row {
    std::optional<std::string> username, user;
    std::string expected;
  };
  // The rows run through USERNAME, then USER, then "user"; "\xc0\x80" is an overlong encoding and
  // counts as invalid.
  const Row rows[] = {
      {"", "bob", ""},  // set but empty still counts
      {std::nullopt, "bob", "bob"},
      {"Zoë", "bob", "Zoë"},
      {"bad\xff", "bob", "bob"},
      {"bad\xff", "\xc0\x80", "user"},
      {std::nullopt, std::nullopt, "user"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    ScopedEnv a("USERNAME", row.username);
    ScopedEnv b("USER", row.user);
    SystemState state(std::make_unique<EmptyReader>());
    auto result = orvi::system::get_system_stats(state);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)["username"], row.expected);
  }
}

TEST(get_system_stats, real_host_name_is_read) {
  // A default-constructed reader reads the running system's host name.
  auto name = orvi::system::ProcSystemReader().host_name();
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(*name, real_host_name());
}

// The text of a float must read back as the same float, and no text with one significant
// digit fewer may do so.
TEST(float_json, is_written_as_the_shortest_text_of_the_float) {
  // A text passes when it parses back to the exact float and printing with one significant digit
  // fewer gives a different float; e.g. "33.333332" has 8 digits, so "%.6e" prints 7 and must not
  // read back as the value.
  auto check = [](float value) {
    const std::string text = json_text(orvi::system::float_json(value));
    SCOPED_TRACE(text);
    float back = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_TRUE(ec == std::errc() && end == text.data() + text.size());
    ASSERT_EQ(back, value);
    std::string mantissa = text.substr(0, text.find('e'));
    std::erase(mantissa, '.');
    // Leading and trailing zeros are dropped so only significant digits are counted; "0.0003" and
    // "3e-04" both count as 1 digit.
    mantissa.erase(0, mantissa.find_first_not_of('0'));
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    const int digits = static_cast<int>(mantissa.size());
    char shorter[64];
    std::snprintf(shorter, sizeof shorter, "%.*e", std::max(digits - 2, 0), value);
    if (digits > 1) {
      EXPECT_NE(std::strtof(shorter, nullptr), value) << shorter;
    }
  };
  // Every ratio part/total × 100 for totals up to 300 is tried, the kind of value a percentage
  // produces.
  for (int total = 1; total <= 300; ++total) {
    for (int part = 0; part <= total; ++part)
      check(static_cast<float>(part) / static_cast<float>(total) * 100.0f);
  }
  for (float value : {86.53369f, 0.1f, 1e-4f, 3e-4f, 1e-7f, 1e20f, 16777216.0f, 99.99999f})
    check(value);

  // Exact texts where the JSON library's own writer would differ.
  EXPECT_EQ(json_text(orvi::system::float_json(86.53369f)), "86.53369");  // 86.53369000000001
  EXPECT_EQ(json_text(orvi::system::float_json(25.0f)), "25");            // 25.0
  EXPECT_EQ(json_text(orvi::system::float_json(3e-4f)), "3e-04");         // 0.0003
  for (float bad :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_EQ(json_text(orvi::system::float_json(bad)), "null");
}

// Integers up to the 64-bit unsigned maximum, escapes, empty containers and doubles must come out
// exactly as dump writes them.
TEST(json_text, writes_other_values_as_the_json_writer_does) {
  const auto value = nlohmann::ordered_json::parse(
      R"({"z":[1,-2,18446744073709551615,true,null,"a\"\u00e9\n"],"a":{},"b":[],"d":0.1})");
  EXPECT_EQ(json_text(value), value.dump());
  // A double keeps the double's shortest text rather than the float rule, so 1/3 gets 16 digits.
  EXPECT_EQ(json_text(nlohmann::ordered_json(0.1)), "0.1");  // a double keeps its own digits
  EXPECT_EQ(json_text(nlohmann::ordered_json(1.0 / 3)), "0.3333333333333333");
}

TEST(utf8, validity_and_replacement) {
  struct Row {
    std::string input;
    bool valid;
    std::string replaced;
  };
  // Each byte that cannot start or continue a valid sequence gets its own U+FFFD, so the overlong
  // NUL gives two, while a sequence cut short at the end gives one.
  const Row rows[] = {
      {"", true, ""},
      {"Zoë ♫ 𝄞", true, "Zoë ♫ 𝄞"},
      {"a\xff"
       "b",
       false,
       "a\uFFFD"
       "b"},
      {"\xc0\x80", false, "\uFFFD\uFFFD"},                      // overlong NUL
      {"\xed\xa0\x80", false, "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xe2\x99", false, "\uFFFD"},                            // cut short
      {"\xf4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.replaced);
    EXPECT_EQ(orvi::system::is_valid_utf8(row.input), row.valid);
    EXPECT_EQ(orvi::system::to_valid_utf8(row.input), row.replaced);
  }
}
