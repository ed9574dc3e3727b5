#pragma once
#include "shell/app_context.hpp"

namespace orvi::shell {
// A rectangle of the screen in logical pixels, as GDK gives a monitor's work area.
struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenArea&) const = default;
};

struct WindowFit {
  ScreenArea frame;                   // the size to open at and, for a centred window, its place
  int min_width = 0, min_height = 0;  // 0: no minimum
  bool operator==(const WindowFit&) const = default;
};

// The configured size and minimum size, neither larger than the work area (the monitor less
// its panels), and the place that centres the window in it; an empty area changes nothing.
WindowFit fit_window(const WindowConfig& config, const ScreenArea& work_area);
}  // namespace orvi::shell
