// Window main's size, minimum and place on work areas of several sizes, in logical pixels
// (a 1920 x 1080 monitor at GDK_SCALE=2 is a 960 x 540 area).
#include "shell/window_fit.hpp"

#include <gtest/gtest.h>

namespace orvi::shell {
namespace {
WindowConfig main_window() {
  WindowConfig c;
  c.width = 1240;
  c.height = 800;
  c.min_width = 1000;
  c.min_height = 660;
  c.center = true;
  return c;
}

TEST(window_fit, size_and_minimum_are_clamped_to_the_work_area_and_the_window_centred_in_it) {
  struct Case {
    const char* name;
    ScreenArea area;
    WindowFit fit;
  } cases[] = {
      {"roomy", {0, 0, 1920, 1080}, {{340, 140, 1240, 800}, 1000, 660}},
      {"exactly the size", {0, 0, 1240, 800}, {{0, 0, 1240, 800}, 1000, 660}},
      {"1280 x 600 less a 24 px top panel", {0, 24, 1280, 576}, {{20, 24, 1240, 576}, 1000, 576}},
      {"1920 x 1080 at scale 2", {0, 0, 960, 540}, {{0, 0, 960, 540}, 960, 540}},
      {"narrower than the minimum only", {0, 0, 900, 1080}, {{0, 140, 900, 800}, 900, 660}},
      {"a second monitor, left panel",
       {1968, 0, 1872, 1200},
       {{1968 + 316, 200, 1240, 800}, 1000, 660}},
      {"odd leftover", {0, 0, 1241, 801}, {{0, 0, 1240, 800}, 1000, 660}},
      {"no work area known", {0, 0, 0, 0}, {{0, 0, 1240, 800}, 1000, 660}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_window(main_window(), c.area), c.fit);
  }
}

TEST(window_fit, a_window_without_minimum_or_centring_only_has_its_size_clamped) {
  WindowConfig c;  // the shell's defaults: 800 x 600, no minimum, not centred
  EXPECT_EQ(fit_window(c, {100, 50, 640, 480}), (WindowFit{{100, 50, 640, 480}, 0, 0}));
  EXPECT_EQ(fit_window(c, {100, 50, 1920, 1080}), (WindowFit{{100, 50, 800, 600}, 0, 0}));
}
}  // namespace
}  // namespace orvi::shell
