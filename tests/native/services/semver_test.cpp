/*
 * Tests parse_semver and compare_semver: ordering by precedence across the version core,
 * pre-release identifiers and build metadata, and rejection of malformed text with an error that
 * quotes the input. order parses both sides and reduces the comparison to -1, 0 or 1.
 */
#include "shell/services/semver.hpp"

#include <gtest/gtest.h>

namespace orvi::shell::services {
namespace {
int order(const char* a, const char* b) {
  auto x = parse_semver(a), y = parse_semver(b);
  EXPECT_TRUE(x && y) << a << " / " << b;
  // 99 matches no expected value, so a case whose text fails to parse also fails its comparison.
  if (!x || !y) return 99;
  auto c = compare_semver(*x, *y);
  // Only the sign of compare_semver's result is checked, not its size.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TEST(semver, orders_by_precedence) {
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"1.0.2", "1.0.1", 1},
      {"1.0.1", "1.0.1", 0},
      {"1.0.0", "1.0.1", -1},
      {"1.10.0", "1.9.9", 1},  // numeric, not text order
      {"2.0.0", "1.99.99", 1},
      {"1.0.1-beta", "1.0.1", -1},
      {"1.0.1-alpha", "1.0.1-beta", -1},
      {"1.0.1-alpha.1", "1.0.1-alpha", 1},
      {"1.0.1-2", "1.0.1-10", -1},
      {"1.0.1-alpha", "1.0.1-1", 1},  // numbers before words
      {"1.0.1+build.5", "1.0.1", 0},
      {"1.0.1-rc.1+x", "1.0.1-rc.1+y", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(semver, rejects_what_is_not_a_version) {
  for (const char* text :
       {"", "1", "1.0", "1.0.1.2", "v1.0.1", "01.0.1", "1.0.1-", "1.0.1-01", "1.0.1+", "1.0.1-a..b",
        "1.-1.0", "1.0.x", " 1.0.1", "99999999999999999999.0.0"}) {
    auto v = parse_semver(text);
    ASSERT_FALSE(v) << text;
    EXPECT_EQ(v.error(), std::string("not a semantic version: \"") + text + "\"");
  }
}
}  // namespace
}  // namespace orvi::shell::services
