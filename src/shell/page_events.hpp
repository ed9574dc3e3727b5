#pragma once
#include <array>
#include <string_view>

// The events the program sends to its pages, named once. tests/contracts/events.json lists
// the same names, and the interface's own table is checked against it.
namespace orvi::shell::page_events {
inline constexpr std::string_view tray_pause = "tray:pause";
inline constexpr std::string_view tray_resume = "tray:resume";
inline constexpr std::string_view tray_switch_profile = "tray:switch-profile";
inline constexpr std::string_view window_resized = "window:resized";
inline constexpr std::string_view download_failed = "download:failed";

inline constexpr std::array all{tray_pause, tray_resume, tray_switch_profile, window_resized,
                                download_failed};
}  // namespace orvi::shell::page_events
