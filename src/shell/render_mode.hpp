#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvi::shell {
// How the web view draws: on a software OpenGL driver every composited frame and every
// backdrop blur costs processor time, so the shell and the page draw frugally there.
enum class RenderMode { software, gpu };

std::string_view render_mode_name(RenderMode mode);

// What the choice is made from. `driver` is the EGL driver's name; nullopt when the display
// has no EGL at all (WebKit then draws on the processor too); an empty name when the driver
// cannot tell its name (no Mesa: a vendor's hardware driver).
struct RenderInputs {
  const char* forced = nullptr;                 // ORVI_RENDER
  const char* libgl_always_software = nullptr;  // LIBGL_ALWAYS_SOFTWARE
  std::optional<std::string> driver;
};

bool is_software_driver(std::string_view driver);
// The choice when the environment alone decides it, so that no driver need be probed.
std::optional<RenderMode> choice_without_driver(const RenderInputs& inputs);
// ORVI_RENDER=software|gpu wins; any other value of it is ignored.
RenderMode choose_render_mode(const RenderInputs& inputs);
}  // namespace orvi::shell
