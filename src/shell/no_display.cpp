/*
 * Builds the start-up error for a display GTK could not open by replaying GTK's choice from the
 * environment, Wayland before X11. allowed filters each kind through GDK_BACKEND. Each allowed
 * kind either adds the display it points at to a tried list or adds its missing variable to an
 * unset list, and both lists are joined into one sentence.
 */
#include "shell/no_display.hpp"

#include <string_view>
#include <vector>

namespace orvi::shell {
namespace {
// Whether GDK_BACKEND (a comma-separated list, "*" for any) lets GTK try that kind.
bool allowed(const char* backends, std::string_view kind) {
  if (!backends) return true;
  std::string_view list(backends);
  // The <= reads an empty last item: "x11," yields "x11" and then "", and an empty GDK_BACKEND
  // yields one empty name, which matches no kind.
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t end = list.find(',', at);
    if (end == std::string_view::npos) end = list.size();
    const auto name = list.substr(at, end - at);
    if (name == "*" || name == kind) return true;
    at = end + 1;
  }
  return false;
}
}  // namespace

std::string no_display_text(const std::function<const char*(const char*)>& env) {
  const char* backends = env("GDK_BACKEND");
  std::vector<std::string> tried, unset;
  if (allowed(backends, "wayland")) {
    const char* runtime = env("XDG_RUNTIME_DIR");
    const char* socket = env("WAYLAND_SOCKET");
    const char* name = env("WAYLAND_DISPLAY");
    if (!name) name = "wayland-0";
    // GTK tries no Wayland display without a runtime folder; libwayland takes a handed-over
    // socket first, and an absolute name as it is.
    if (runtime && socket)
      tried.push_back(std::string("the Wayland socket WAYLAND_SOCKET=") + socket);
    else if (runtime && name[0] == '/')
      tried.push_back(std::string("the Wayland display ") + name);
    else if (runtime)
      tried.push_back(std::string("the Wayland display ") + runtime + "/" + name);
    else
      unset.push_back("XDG_RUNTIME_DIR");
  }
  if (allowed(backends, "x11")) {
    const char* display = env("DISPLAY");
    // An empty DISPLAY counts as unset, while an empty WAYLAND_DISPLAY is still joined to the
    // runtime folder.
    if (display && *display)
      tried.push_back(std::string("the X display ") + display);
    else
      unset.push_back("DISPLAY");
  }
  auto both = [](const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " and " : "") + parts[i];
    return out;
  };
  std::string text = "cannot open the display: ";
  if (!tried.empty()) text += "tried " + both(tried);
  // Example: Wayland tried and DISPLAY unset gives "tried the Wayland display <dir>/wayland-0;
  // DISPLAY is not set".
  if (!unset.empty())
    text += (tried.empty() ? "" : "; ") + both(unset) + (unset.size() > 1 ? " are" : " is") +
            " not set";
  // Reached only when GDK_BACKEND names neither kind, for example GDK_BACKEND=broadway.
  if (tried.empty() && unset.empty()) text += "tried neither Wayland nor X11";
  if (backends) text += std::string(" (GDK_BACKEND=") + backends + ")";
  return text;
}
}  // namespace orvi::shell
