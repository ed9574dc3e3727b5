/*
 * Tests valid_event_name. It accepts names of letters and digits, including non-ASCII ones, plus
 * colon, slash, underscore and hyphen. It refuses empty names, any other punctuation, whitespace,
 * control or separator characters, embedded NUL and invalid UTF-8.
 */
#include "shell/event_name.hpp"

#include <gtest/gtest.h>

namespace orvi::shell {
namespace {
TEST(event_name, accepts_letters_digits_and_the_four_marks) {
  for (const char* name : {"tray:pause", "tray:resume", "tray:switch-profile", "window:resized",
                           "a/b_c-d:e", "x", "9", "звезда", "星:1", "update-42"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(valid_event_name(name));
  }
}

TEST(event_name, refuses_anything_else) {
  for (const char* name : {"", "tray pause", "a.b", "a\"b", "a'b", "a)b", "a;b", "a\\b", "a\nb",
                           "tray:pause!", "é\xff", "\xc3", "a\u2028b"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(valid_event_name(name));
  }
  EXPECT_FALSE(valid_event_name(std::string_view("a\0b", 3)));
}
}  // namespace
}  // namespace orvi::shell
