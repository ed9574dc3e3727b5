/*
 * Checks image names and titles for the window-title lookup and pulls a title out of tasklist CSV
 * output: each line's last field is unquoted and tried against is_usable_title, which compares
 * with ascii_iequals.
 */
#include "system/window_title.hpp"

#include "system/utf8.hpp"

namespace orvi::system {
bool is_plain_image_name(std::string_view name) {
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_';
    if (!plain) return false;
  }
  return true;
}

bool image_name_matches(std::string_view process_name, std::string_view image_name) {
  if (ascii_iequals(process_name, image_name)) return true;
  constexpr std::string_view kExe = ".exe";
  // For image_name "Game.EXE" and process_name "game", the suffix ".EXE" folds to ".exe" and
  // "game" matches "Game"; an image_name of just ".exe" is too short, so only the full comparison
  // applies.
  return image_name.size() > kExe.size() &&
         ascii_iequals(image_name.substr(image_name.size() - kExe.size()), kExe) &&
         ascii_iequals(process_name, image_name.substr(0, image_name.size() - kExe.size()));
}

bool is_usable_title(std::string_view title, std::string_view image_name) {
  return !title.empty() && title != "N/A" && !ascii_iequals(title, image_name);
}

std::optional<std::string> title_from_tasklist_csv(std::string_view output,
                                                   std::string_view image_name) {
  const std::string text = to_valid_utf8(output);
  std::string_view rest(text);
  while (!rest.empty()) {
    std::string_view line = rest;
    if (auto nl = rest.find('\n'); nl != std::string_view::npos) {
      line = rest.substr(0, nl);
      if (line.ends_with('\r')) line.remove_suffix(1);
      rest.remove_prefix(nl + 1);
    } else {
      rest = {};  // the last piece keeps a trailing "\r"
    }
    // Only the part after the last "," separator is kept, so commas in earlier quoted fields do
    // not matter; trailing quotes are then stripped.
    if (auto sep = line.rfind("\",\""); sep != std::string_view::npos) line.remove_prefix(sep + 3);
    while (line.ends_with('"')) line.remove_suffix(1);
    if (is_usable_title(line, image_name)) return std::string(line);
  }
  return std::nullopt;
}
}  // namespace orvi::system
