#pragma once
#include <functional>
#include <string>

namespace orvi::shell {
// The start-up error when GTK opens no display: "cannot open the display: tried ..." naming
// each display GTK tried, as it chooses them from the environment (`env` reads a variable,
// null when unset): GDK_BACKEND's kinds, Wayland first (WAYLAND_SOCKET, or WAYLAND_DISPLAY
// under XDG_RUNTIME_DIR, "wayland-0" by default), then X11 (DISPLAY).
std::string no_display_text(const std::function<const char*(const char*)>& env);
}  // namespace orvi::shell
