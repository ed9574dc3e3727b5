#include "shell/services/update_manifest.hpp"

#include <gtest/gtest.h>

namespace orvi::shell::services {
namespace {
// The linux-x86_64 entry is chosen even though another platform is listed first; the version is
// parsed into semver as well as kept as text.
TEST(update_manifest, reads_the_platform_entry_and_optional_texts) {
  auto m = parse_update_manifest(
      R"({"version":"1.2.0","notes":"Faster.","pub_date":"2026-12-01T10:00:00Z",
      "platforms":{"linux-aarch64":{"url":"https://x/a","signature":"A"},
                   "linux-x86_64":{"url":"https://x/b","signature":"B"}}})",
      "linux-x86_64");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, "1.2.0");
  EXPECT_EQ(m->semver.minor, 2u);
  EXPECT_EQ(m->notes, "Faster.");
  EXPECT_EQ(m->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(m->url, "https://x/b");
  EXPECT_EQ(m->signature, "B");
}

TEST(update_manifest, reads_the_flat_form_without_notes) {
  auto m = parse_update_manifest(
      R"({"version":"2.0.0","notes":null,"url":"https://x/c","signature":"C"})", "linux-x86_64");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->notes, std::nullopt);
  EXPECT_EQ(m->pub_date, std::nullopt);
  EXPECT_EQ(m->url, "https://x/c");
}

// A non-text version reports the same as a missing one, and an empty signature counts as missing.
// A platforms object without the wanted key gets its own message. A platform entry without a
// signature names the platform.
TEST(update_manifest, names_what_is_wrong) {
  struct Case {
    const char *json, *error;
  } cases[] = {
      {"", "the manifest is not JSON"},
      {"{\"version\":", "the manifest is not JSON"},
      {"[]", "the manifest is not a JSON object"},
      {R"({"url":"u","signature":"s"})", "\"version\" is missing"},
      {R"({"version":1,"url":"u","signature":"s"})", "\"version\" is missing"},
      {R"({"version":"1.x","url":"u","signature":"s"})", "not a semantic version: \"1.x\""},
      {R"({"version":"1.0.2","notes":5,"url":"u","signature":"s"})", "\"notes\" is not a text"},
      {R"({"version":"1.0.2","pub_date":{},"url":"u","signature":"s"})",
       "\"pub_date\" is not a text"},
      {R"({"version":"1.0.2","signature":"s"})", "\"url\" is missing"},
      {R"({"version":"1.0.2","url":"u","signature":""})", "\"signature\" is missing"},
      {R"({"version":"1.0.2","platforms":[]})", "\"platforms\" is not an object"},
      {R"({"version":"1.0.2","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "the manifest has no update for linux-x86_64"},
      {R"({"version":"1.0.2","platforms":{"linux-x86_64":{"url":"u"}}})",
       "\"signature\" is missing for linux-x86_64"},
  };
  for (const auto& c : cases) {
    // The target platform is linux-x86_64 in every case.
    auto m = parse_update_manifest(c.json, "linux-x86_64");
    // ASSERT stops at the first manifest that wrongly parses, so its value is never read.
    ASSERT_FALSE(m) << c.json;
    EXPECT_EQ(m.error(), c.error) << c.json;
  }
}
}  // namespace
}  // namespace orvi::shell::services
