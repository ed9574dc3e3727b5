#pragma once
#include <span>
#include <string_view>

namespace orvi::shell {
// The WebKitGTK and JavaScriptCore version every workaround below was measured on; each
// entry's cost and the way to see whether it is still needed are in docs/webkit-workarounds.md.
inline constexpr std::string_view kWorkaroundsMeasuredOn = "WebKitGTK 2.50.6";

// A setting the web processes read from the environment at their start.
struct EnvironmentWorkaround {
  std::string_view name;
  std::string_view value;
};

// Every environment setting the shell gives WebKit, in the order it sets them.
std::span<const EnvironmentWorkaround> environment_workarounds();

// Sets each one the environment does not already hold (the user's own value wins), except
// those named in `skipped` (comma-separated names, or "all"), so that a measurement can run
// without any of them. Call before any thread or web process starts.
void apply_environment_workarounds(std::string_view skipped);
}  // namespace orvi::shell
