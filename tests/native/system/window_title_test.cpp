/*
 * Checks the window-title helpers used with tasklist without starting a program: the plain
 * image-name check that gates any run, matching a process name to the name asked for, the rules
 * for skipping titles, and picking a title from CSV output. title_from_tasklist_csv takes the last
 * quoted field of each line and returns the first that is_usable_title accepts.
 */
#include "system/window_title.hpp"

#include <gtest/gtest.h>

using orvi::system::title_from_tasklist_csv;

TEST(window_title, only_plain_image_names_pass_the_check) {
  // ASCII letters, digits, '.', '_' and '-' pass, as does an empty name; spaces, quotes, slashes,
  // wildcards, shell characters, control characters and non-ASCII letters fail.
  for (const char* name : {"Spotify.exe", "", "A-Z_a-z.0-9", "..", "-"})
    EXPECT_TRUE(orvi::system::is_plain_image_name(name)) << name;
  for (const char* name :
       {"Spotify .exe", "a\"b", "a\\b", "a/b", "*.exe", "Zoë.exe", "a\tb", "a\nb", "a&b", "%PATH%"})
    EXPECT_FALSE(orvi::system::is_plain_image_name(name)) << name;
}

TEST(window_title, a_name_ending_in_exe_also_names_the_process_without_it) {
  struct Row {
    const char* process;
    const char* asked;
    bool matches;
  };
  // Matching ignores ASCII case; a name asked for with ".exe" also matches the process without it,
  // but only one ".exe" is dropped, and a process name with ".exe" does not match a name asked for
  // without it.
  const Row rows[] = {
      {"spotify", "spotify", true},
      {"Spotify", "SPOTIFY", true},
      {"spotify", "Spotify.exe", true},
      {"code", "CODE.EXE", true},
      {"spotify.exe", "Spotify.exe", true},
      {"spotify.exe", "spotify", false},
      {"spotify", "spotify.ex", false},
      {"spotify", "spotifyexe", false},
      {"", ".exe", false},
      {"code", "code.exe.exe", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(orvi::system::image_name_matches(row.process, row.asked), row.matches)
        << row.process << " / " << row.asked;
}

TEST(window_title, skip_rules) {
  struct Row {
    const char* title;
    bool usable;
  };
  // A title is skipped when empty, exactly "N/A", or equal to the image name ignoring ASCII case;
  // "n/a" and "N/A " pass because the N/A test is exact.
  const Row rows[] = {
      {"", false},
      {"N/A", false},
      {"Spotify.exe", false},
      {"SPOTIFY.EXE", false},
      {"spotify.exe", false},
      {"n/a", true},
      {"N/A ", true},
      {"Spotify", true},
      {"Artist - Song", true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(orvi::system::is_usable_title(row.title, "Spotify.exe"), row.usable) << row.title;
  // Only ASCII letters fold: "É" and "é" stay different.
  EXPECT_TRUE(orvi::system::is_usable_title("ÉCLAIR.EXE", "éclair.exe"));
}

TEST(window_title, csv_output_gives_the_first_usable_last_field) {
  struct Row {
    std::string output;
    std::optional<std::string> expected;
  };
  const std::string idle =
      R"("Spotify.exe","1200","Console","1","50,000 K","Running","PC\me","0:00:01","N/A")";
  const std::string song =
      R"("Spotify.exe","1300","Console","1","90,000 K","Running","PC\me","0:01:00","Artist - Song")";
  const std::string named =
      R"("Spotify.exe","1400","Console","1","9,000 K","Running","PC\me","0:00:00","SPOTIFY.EXE")";
  // With "\r\n", "\n" or no line end at all, the first usable title wins; a text of quotes only is
  // skipped, output without quotes comes back as it is, and a last piece ending in a lone "\r"
  // keeps it.
  const Row rows[] = {
      {idle + "\r\n" + song + "\r\n", "Artist - Song"},
      {idle + "\n" + song + "\n", "Artist - Song"},
      {idle + "\n" + song, "Artist - Song"},  // last line without a line end
      {named + "\r\n" + song + "\r\n" + idle, "Artist - Song"},
      {song + "\r\n" + R"("x","1","Other title")", "Artist - Song"},  // first one wins
      {R"("a","1","Song","with","quotes")"
       "\r\n",
       "quotes"},  // after the last ","
      {R"("a","1","Ends in quotes""")"
       "\n",
       "Ends in quotes"},
      {R"("a","1",""""")"
       "\n"
       R"("a","2","n/a")",
       "n/a"},  // only quotes: skipped
      {"INFO: No tasks are running which match the specified criteria.\r\n",
       "INFO: No tasks are running which match the specified criteria."},
      {R"("a","1","Title")"
       "\r",
       "Title\"\r"},  // a last piece keeps its "\r"
      {R"("a","1","bad)"
       "\xff"
       R"(")"
       "\n",
       "bad\uFFFD"},
      {idle + "\r\n" + named + "\r\n", std::nullopt},
      {"", std::nullopt},
      {"\r\n\n", std::nullopt},
      {"\"\r\n", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.output);
    // Invalid bytes in a title are replaced with U+FFFD before it is returned.
    EXPECT_EQ(title_from_tasklist_csv(row.output, "Spotify.exe"), row.expected);
  }
}
