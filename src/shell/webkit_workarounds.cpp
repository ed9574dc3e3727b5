#include "shell/webkit_workarounds.hpp"

#include <glib.h>

#include <array>
#include <string>

namespace orvi::shell {
namespace {
// Each with what it cost without it. The workarounds that are not settings live beside what
// they mend; docs/webkit-workarounds.md lists them all.
constexpr std::array<EnvironmentWorkaround, 6> kEnvironment{{
    // glibc's sliding trim threshold let a web process keep megabytes of freed heap for good,
    // once large blocks had come and gone; a fixed one hands them back.
    {"MALLOC_TRIM_THRESHOLD_", "131072"},
    // The page does a little work each second: the compiling tiers spent about 10 MiB of
    // machine code, compiler threads and executable memory on it with the Editor open, for
    // no CPU saved.
    {"JSC_useJIT", "0"},
    // A heap of a few MiB: parallel markers spent more waking and spinning on each other (a
    // sched_yield storm in every collection) than they saved.
    {"JSC_numberOfGCMarkers", "1"},
    // The collection timer, sooner the more was allocated, ran a full collection every five
    // seconds on a page allocating a little each second: most of its CPU while hidden. The
    // heap is still collected when it grows.
    {"JSC_percentCPUPerMBForEdenTimer", "0"},
    // WebKit's own allocator kept a scavenger waking many times a second to hand the small
    // heap's pages back and fault them in again: about a quarter of the web process's CPU
    // while live. Its hardening against hostile scripts guards nothing: the page is our own.
    {"Malloc", "1"},
    // The watch on the system's memory read /proc/meminfo a byte per system call every few
    // seconds, a fifth of what the program did while hidden; the web process still watches
    // its own footprint.
    {"WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1"},
}};
}  // namespace

std::span<const EnvironmentWorkaround> environment_workarounds() {
  return kEnvironment;
}

void apply_environment_workarounds(std::string_view skipped) {
  auto is_skipped = [skipped](std::string_view name) {
    if (skipped == "all") return true;
    for (std::string_view rest = skipped; !rest.empty();) {
      const std::size_t comma = rest.find(',');
      if (rest.substr(0, comma) == name) return true;
      rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
    }
    return false;
  };
  for (const auto& setting : kEnvironment)
    if (!is_skipped(setting.name))
      g_setenv(std::string(setting.name).c_str(), std::string(setting.value).c_str(), FALSE);
}
}  // namespace orvi::shell
