#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::system {
// Only ASCII letters, digits, '-', '.' and '_' may reach the window-title lookup (the empty
// name included), so the name can never change what the lookup does.
bool is_plain_image_name(std::string_view name);

// Whether a process of this name is one the lookup asks for: the same name in any ASCII case,
// or, for a name ending in ".exe", the name without it (the Linux build of a Windows program).
bool image_name_matches(std::string_view process_name, std::string_view image_name);

// A title is used unless it is empty, exactly "N/A", or the image name in any ASCII case.
bool is_usable_title(std::string_view title, std::string_view image_name);

// The first usable window title in the output of `tasklist /fo csv /v /nh` (the last CSV field
// of each line); nothing when no line has one.
std::optional<std::string> title_from_tasklist_csv(std::string_view output,
                                                   std::string_view image_name);

// The platform's answer for a plain image name: the first usable title of a window of a
// process with that name (X11 windows on Linux, "tasklist" on Windows); nothing otherwise.
std::optional<std::string> find_window_title(std::string_view image_name);

// Titles of the X11 windows whose _NET_WM_PID is a process matching this image name
// (image_name_matches), in window-tree order: _NET_WM_NAME, else WM_NAME. Nothing when no display
// opens or the server has not answered everything within `limit`.
std::optional<std::vector<std::string>> x11_window_titles(
    std::string_view image_name, const std::filesystem::path& proc_root = "/proc",
    std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
}  // namespace orvi::system
