/*
 * Clamps a window's configured size and minimum to a monitor's work area and, for a centred
 * window, places the frame in its middle.
 */
#include "shell/window_fit.hpp"

#include <algorithm>

namespace orvi::shell {
WindowFit fit_window(const WindowConfig& config, const ScreenArea& area) {
  // An area with a zero side counts as unknown: nothing is clamped and the frame sits at the
  // area's corner.
  const bool known = area.width > 0 && area.height > 0;
  auto clamp = [](int value, int limit, bool apply) {
    return apply ? std::min(value, limit) : value;
  };
  WindowFit fit;
  fit.min_width = clamp(config.min_width.value_or(0), area.width, known);
  fit.min_height = clamp(config.min_height.value_or(0), area.height, known);
  // Never below the minimum, which itself fits.
  fit.frame.width = std::max(clamp(config.width, area.width, known), fit.min_width);
  fit.frame.height = std::max(clamp(config.height, area.height, known), fit.min_height);
  fit.frame.x = area.x;
  fit.frame.y = area.y;
  if (known && config.center) {
    // Example: a 1000x600 frame in a 1280x720 area at (0,0) opens at (140, 60).
    fit.frame.x += (area.width - fit.frame.width) / 2;
    fit.frame.y += (area.height - fit.frame.height) / 2;
  }
  return fit;
}
}  // namespace orvi::shell
