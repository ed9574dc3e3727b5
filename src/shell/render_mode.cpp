/*
 * Decides whether the web view draws in software or on the GPU. The inputs are two environment
 * values and an optional EGL driver name. choose_render_mode first asks choice_without_driver,
 * where an ORVI_RENDER of software or gpu in any case wins and a true LIBGL_ALWAYS_SOFTWARE forces
 * software. Only when neither decides does the driver name settle it.
 */
#include "shell/render_mode.hpp"

#include <array>
#include <cctype>

namespace orvi::shell {
namespace {
std::string lower(std::string_view text) {
  std::string out(text);
  // Casting to unsigned char first keeps bytes above 127 from reaching std::tolower as negative
  // values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Mesa reads its boolean variables this way: unset, empty or a "no" word is false.
bool env_true(const char* value) {
  if (!value || !*value) return false;
  static constexpr std::array<std::string_view, 5> no{"0", "n", "no", "f", "false"};
  const std::string v = lower(value);
  // Matching is case-blind, so "FALSE" and "No" are false, while any other non-empty text, such as
  // "yes" or "2", is true.
  for (auto word : no)
    if (v == word) return false;
  return true;
}
}  // namespace

std::string_view render_mode_name(RenderMode mode) {
  return mode == RenderMode::software ? "software" : "gpu";
}

bool is_software_driver(std::string_view driver) {
  const std::string name = lower(driver);
  // Mesa's processor rasterisers; "kms_swrast" and "swrast" both end the same way.
  return name == "llvmpipe" || name == "softpipe" || name.ends_with("swrast");
}

std::optional<RenderMode> choice_without_driver(const RenderInputs& inputs) {
  if (inputs.forced) {
    const std::string forced = lower(inputs.forced);
    if (forced == "software") return RenderMode::software;
    if (forced == "gpu") return RenderMode::gpu;
  }
  if (env_true(inputs.libgl_always_software)) return RenderMode::software;
  return std::nullopt;
}

RenderMode choose_render_mode(const RenderInputs& inputs) {
  if (auto mode = choice_without_driver(inputs)) return *mode;
  // No EGL at all means software.
  if (!inputs.driver) return RenderMode::software;
  // An empty name, from a driver that gives none, matches no software rasteriser and so leads to
  // gpu.
  return is_software_driver(*inputs.driver) ? RenderMode::software : RenderMode::gpu;
}
}  // namespace orvi::shell
