#pragma once
#include "shell/render_mode.hpp"

namespace orvi::shell {
// The render mode of the default GDK display: ORVI_RENDER, LIBGL_ALWAYS_SOFTWARE, else the
// display's EGL driver name. Needs gtk_init; creates no GL context.
RenderMode detect_render_mode();
}  // namespace orvi::shell
