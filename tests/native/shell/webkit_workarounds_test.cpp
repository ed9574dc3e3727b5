/*
 * Tests apply_environment_workarounds against the table from environment_workarounds. Each setting
 * missing from the environment takes its table value, a value the user already set is kept, and a
 * comma-separated skip list or all leaves the named settings unset. The fixture saves every listed
 * variable before each test, clears them, and restores the saved values or their absence
 * afterwards.
 */
#include "shell/webkit_workarounds.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvi::shell {
namespace {
// The settings unset for each case; as the environment held them, restored afterwards.
class webkit_workarounds : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& s : environment_workarounds()) {
      const std::string name(s.name);
      const char* value = g_getenv(name.c_str());
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    // Cleared so each test starts with none of them set, whatever the launching environment held.
    clear();
  }
  static void clear() {
    for (const auto& s : environment_workarounds()) g_unsetenv(std::string(s.name).c_str());
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      value ? (void)g_setenv(name.c_str(), value->c_str(), TRUE) : g_unsetenv(name.c_str());
  }
  static std::optional<std::string> get(std::string_view name) {
    const char* value = g_getenv(std::string(name).c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(webkit_workarounds, sets_each_unset_one_and_leaves_the_users_own_value) {
  // Set before applying, so it stands for the user's own value that must survive.
  g_setenv("JSC_useJIT", "1", TRUE);
  apply_environment_workarounds("");
  for (const auto& s : environment_workarounds()) {
    SCOPED_TRACE(std::string(s.name));
    EXPECT_EQ(get(s.name), s.name == "JSC_useJIT" ? "1" : std::string(s.value));
  }
}

TEST_F(webkit_workarounds, a_measurement_can_skip_some_or_all) {
  struct Case {
    const char* skipped;
    std::vector<std::string_view> unset;
  };
  for (const Case& c : {Case{"Malloc,JSC_useJIT", {"Malloc", "JSC_useJIT"}},
                        // A name is matched whole, not as a prefix.
                        Case{"JSC_use,Mallo", {}}, Case{"all", {}}}) {
    SCOPED_TRACE(c.skipped);
    // Cleared per case, since the previous case's settings would otherwise count as the user's own
    // and be kept.
    clear();
    apply_environment_workarounds(c.skipped);
    for (const auto& s : environment_workarounds()) {
      const bool skipped = std::string_view(c.skipped) == "all" ||
                           std::find(c.unset.begin(), c.unset.end(), s.name) != c.unset.end();
      EXPECT_EQ(get(s.name).has_value(), !skipped) << s.name;
    }
  }
}
}  // namespace
}  // namespace orvi::shell
