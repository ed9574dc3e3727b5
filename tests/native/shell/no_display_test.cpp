// The start-up error without a display names what GTK tried, from the environment alone.
#include "shell/no_display.hpp"

#include <gtest/gtest.h>

#include <map>

namespace orvi::shell {
namespace {
// Each case pairs an environment with the exact message. XDG_RUNTIME_DIR plus WAYLAND_DISPLAY,
// default wayland-0, names the socket path, and an absolute WAYLAND_DISPLAY is used as it stands.
// WAYLAND_SOCKET is named as a variable, DISPLAY names the X display, and an empty DISPLAY counts
// as unset. GDK_BACKEND limits the backends tried and is quoted at the end.
TEST(no_display, names_each_display_gtk_tried) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::string text;
  } cases[] = {
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "cannot open the display: tried the Wayland display /run/user/1000/wayland-0; DISPLAY is "
       "not set"},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":0"}},
       "cannot open the display: tried the Wayland display /run/user/1000/wayland-1 and the X "
       "display :0"},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"WAYLAND_DISPLAY", "/tmp/compositor"}},
       "cannot open the display: tried the Wayland display /tmp/compositor; DISPLAY is not set"},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"WAYLAND_SOCKET", "7"}},
       "cannot open the display: tried the Wayland socket WAYLAND_SOCKET=7; DISPLAY is not set"},
      {{{"DISPLAY", ":4711"}},
       "cannot open the display: tried the X display :4711; "
       "XDG_RUNTIME_DIR is not set"},
      {{{"DISPLAY", ""}}, "cannot open the display: XDG_RUNTIME_DIR and DISPLAY are not set"},
      {{{"XDG_RUNTIME_DIR", "/r"}, {"DISPLAY", "host:1.0"}, {"GDK_BACKEND", "x11"}},
       "cannot open the display: tried the X display host:1.0 (GDK_BACKEND=x11)"},
      {{{"XDG_RUNTIME_DIR", "/r"}, {"GDK_BACKEND", "wayland,x11"}},
       "cannot open the display: tried the Wayland display /r/wayland-0; DISPLAY is not set "
       "(GDK_BACKEND=wayland,x11)"},
      {{{"XDG_RUNTIME_DIR", "/r"}, {"DISPLAY", ":0"}, {"GDK_BACKEND", "broadway"}},
       "cannot open the display: tried neither Wayland nor X11 (GDK_BACKEND=broadway)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The environment is passed as a lookup function, so no case touches the process's real
    // variables; an absent name reads as null, as with getenv.
    EXPECT_EQ(no_display_text([&](const char* name) -> const char* {
                auto it = c.env.find(name);
                return it == c.env.end() ? nullptr : it->second.c_str();
              }),
              c.text);
  }
}
}  // namespace
}  // namespace orvi::shell
