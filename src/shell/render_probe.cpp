/*
 * Looks up the EGL driver name of the default GDK display and feeds it into the render-mode
 * choice. detect_render_mode reads the two environment variables first. Only when they leave the
 * choice open does driver_name open an EGL display for the X11 or Wayland backend GDK uses,
 * initialise it, ask for the name through EGL_MESA_query_driver and terminate it again.
 */
#include "shell/render_probe.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtk/gtk.h>

#include <cstring>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace orvi::shell {
namespace {
EGLDisplay egl_display(GdkDisplay* display) {
  auto get_platform = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // Without the platform-display entry point there is no way to name the matching platform, so the
  // display counts as having no EGL, which later means software.
  if (!get_platform) return EGL_NO_DISPLAY;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display))
    return get_platform(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    return get_platform(EGL_PLATFORM_WAYLAND_KHR, gdk_wayland_display_get_wl_display(display),
                        nullptr);
#endif
  (void)display;
  // A GDK backend other than X11 or Wayland also counts as having no EGL.
  return EGL_NO_DISPLAY;
}

// nullopt: no EGL on this display; "": the driver does not tell its name.
std::optional<std::string> driver_name(GdkDisplay* display) {
  EGLDisplay egl = egl_display(display);
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr)) return std::nullopt;
  std::string name;
  const char* extensions = eglQueryString(egl, EGL_EXTENSIONS);
  if (extensions && std::strstr(extensions, "EGL_MESA_query_driver")) {
    using Query = const char* (*)(EGLDisplay);
    auto query = reinterpret_cast<Query>(eglGetProcAddress("eglGetDisplayDriverName"));
    // A missing entry point or a null answer leaves the name empty, which choose_render_mode
    // treats as a hardware driver.
    if (const char* n = query ? query(egl) : nullptr) name = n;
  }
  eglTerminate(egl);
  return name;
}
}  // namespace

RenderMode detect_render_mode() {
  RenderInputs inputs{g_getenv("ORVI_RENDER"), g_getenv("LIBGL_ALWAYS_SOFTWARE"), std::nullopt};
  // A choice the environment makes needs no probe (and loads no GL driver into this process).
  if (!choice_without_driver(inputs)) inputs.driver = driver_name(gdk_display_get_default());
  return choose_render_mode(inputs);
}
}  // namespace orvi::shell
