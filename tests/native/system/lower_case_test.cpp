// One table for every platform's lower-casing: ICU on Linux and LCMapStringEx on Windows
// must give the same names.
#include <gtest/gtest.h>

#include "system/system_commands.hpp"

TEST(unicode_lower, full_mapping_in_the_root_locale) {
  const std::pair<std::string, std::string> rows[] = {
      {"Spotify.EXE", "spotify.exe"},
      {"", ""},
      {"ÉCLAIR.EXE", "éclair.exe"},
      {"ПРИВЕТ.exe", "привет.exe"},
      {"ＡＢＣ", "ａｂｃ"},              // full-width letters
      {"ǄUNGLA", "ǆungla"},              // the capital DŽ digraph
      {"ẞ", "ß"},                        // capital sharp s
      {"İSTANBUL", "i\xCC\x87stanbul"},  // one letter becomes two code points
      {"ΟΔΟΣ", "οδος"},                  // final sigma at the end
      {"ΟΔΟΣ.EXE", "οδοσ.exe"},          // not final: a letter follows past the stop
      {"ΣΑΣ ΣΑΣ", "σας σας"},            // word by word
      {"Σ", "σ"},                        // no letter before it
      {"Α.Σ", "α.ς"},                    // final, looking back past the stop
      {"ΑΣ\xCC\x81", "ας\xCC\x81"},      // final, a combining mark after it
      {"ΑΣ'Α", "ασ'α"},                  // inside a word with an apostrophe
      {"日本語.EXE", "日本語.exe"},
      {"😀APP", "😀app"},  // outside the basic plane
  };
  for (const auto& [input, expected] : rows) {
    EXPECT_EQ(orvi::system::unicode_lower(input), expected) << input;
  }
}
