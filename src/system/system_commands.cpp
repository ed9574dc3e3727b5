/*
 * Answers four commands with JSON results: the sorted, de-duplicated lower-case process names,
 * processor and memory figures with the host and user names, a process's window title, and a ping
 * time. The two snapshot commands take the state's lock, refresh only the reader parts they need
 * and copy the figures out, so sorting and JSON building run after the lock is released. Floats go
 * through float_json so they print as their shortest float text rather than the longer text of the
 * same value as a double.
 */
#include "system/system_commands.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "orvi/build_settings.hpp"
#include "system/lower_case.hpp"
#include "system/ping.hpp"
#include "system/utf8.hpp"
#include "system/window_title.hpp"

namespace orvi::system {
namespace {
using nlohmann::ordered_json;

// Tries USERNAME before USER; a variable set but empty is returned as the empty name, since only
// an unset or non-Unicode one falls through.
std::string user_name() {
  for (const char* variable : {"USERNAME", "USER"}) {
    if (auto value = environment_text(variable)) return std::move(*value);
  }
  return "user";
}
}  // namespace

std::string unicode_lower(std::string_view text) {
  // ASCII maps to ASCII with no context rules, so most names need no trip through UTF-16.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string out(text);
    // Only A to Z change, so for example "Steam.EXE" becomes "steam.exe".
    for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  }
  // One byte with the high bit set sends the whole text through the full Unicode mapping.
  return full_lower_case(text);
}

ordered_json float_json(float value) {
  // NaN and the infinities have no JSON number, so they become null.
  if (!std::isfinite(value)) return nullptr;
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  const std::string_view shortest(text, static_cast<size_t>(end - text));
  // Held as the double that the shortest text reads as, which json_text writes back as that
  // text; whole numbers as integers, which dump() too writes without a ".0".
  if (shortest.find_first_of(".e") == std::string_view::npos) {
    int64_t whole = 0;
    std::from_chars(shortest.data(), shortest.data() + shortest.size(), whole);
    return whole;
  }
  double exact = 0;
  // For example 0.1f gives "0.1", held as the double 0.1 rather than the float's exact value
  // 0.100000001490116...
  std::from_chars(shortest.data(), shortest.data() + shortest.size(), exact);
  return exact;
}

CommandResult get_processes(SystemState& state) {
  std::vector<std::string> names;
  {
    std::lock_guard guard(state.lock);
    // Refreshing and reading under one lock keeps another command from refreshing the reader
    // between the two.
    state.snapshot->refresh_processes();
    // Many processes share a name: lower-case each distinct one once.
    std::unordered_set<std::string_view> seen;
    state.snapshot->for_each_process([&](std::string_view name) {
      // The set holds views into the reader's names, which stay put while the lock is held; names
      // that differ only in case still both reach the vector, so the unique below removes them.
      if (seen.insert(name).second) names.push_back(unicode_lower(name));
    });
  }
  std::sort(names.begin(), names.end());  // std::string orders by unsigned bytes
  names.erase(std::unique(names.begin(), names.end()), names.end());
  ordered_json list = ordered_json::array();
  for (auto& name : names) list.push_back(std::move(name));
  return list;
}

CommandResult get_system_stats(SystemState& state) {
  float cpu = 0;
  MemoryFigures memory;
  std::string host;
  std::string user;
  {
    std::lock_guard guard(state.lock);
    state.snapshot->refresh_cpu();
    state.snapshot->refresh_memory();
    memory = state.snapshot->memory();
    cpu = state.snapshot->cpu_usage();
    host = state.snapshot->host_name().value_or("unknown");
    user = user_name();
  }
  const uint64_t used_mb =
      (memory.total_bytes - std::min(memory.available_bytes, memory.total_bytes)) >> 20;
  const uint64_t total_mb = memory.total_bytes >> 20;
  const float ram_percent =
      total_mb == 0 ? 0.0f : static_cast<float>(used_mb) / static_cast<float>(total_mb) * 100.0f;
  ordered_json stats;
  stats["cpuPercent"] = float_json(cpu);
  stats["ramUsedMb"] = used_mb;
  stats["ramTotalMb"] = total_mb;
  stats["ramPercent"] = float_json(ram_percent);
  stats["hostname"] = std::move(host);
  stats["username"] = std::move(user);
  return stats;
}

CommandResult get_window_title(const std::string& process_name) {
  // A name that fails is_plain_image_name gives null before any lookup starts.
  if (!is_plain_image_name(process_name)) return nullptr;
  auto title = find_window_title(process_name);
  if (!title) return nullptr;
  return std::move(*title);
}

CommandResult get_ping_ms() {
  // Pings the build's web host on port 443; no result gives null.
  auto ms = ping_ms(build::kDiscordWebHost, "443");
  if (!ms) return nullptr;
  return *ms;
}
}  // namespace orvi::system
