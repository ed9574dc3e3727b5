/*
 * Lists, through Xlib, the titles of windows whose _NET_WM_PID names a process with the given
 * image name. x11_window_titles walks every screen's window tree depth first into order, then
 * reads each window's pid, looks each process up once, and asks window_title for the titles of
 * matching windows.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unordered_map>

#include "common/latin1.hpp"
#include "system/system_reader.hpp"
#include "system/utf8.hpp"
#include "system/window_title.hpp"

namespace orvi::system {
namespace {
// A window may vanish between listing and reading it; Xlib's default handler would end the
// program for that.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

std::optional<unsigned long> window_pid(Display* display, Window window, Atom net_wm_pid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> pid;
  if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      type == XA_CARDINAL && format == 32 && count == 1) {
    pid = *reinterpret_cast<unsigned long*>(data);  // format 32 arrives as longs
  }
  // data is freed on every path, including a failed or mismatched read.
  if (data) XFree(data);
  return pid;
}

std::optional<std::string> window_title(Display* display, Window window, Atom net_wm_name,
                                        Atom utf8_string) {
  XTextProperty prop{};
  // Only a UTF8_STRING property of 8-bit items counts as _NET_WM_NAME; any other reply falls
  // through to WM_NAME.
  if (XGetTextProperty(display, window, &prop, net_wm_name) && prop.value &&
      prop.encoding == utf8_string && prop.format == 8) {
    std::string title(reinterpret_cast<char*>(prop.value), prop.nitems);
    XFree(prop.value);
    return to_valid_utf8(title);
  }
  if (prop.value) XFree(prop.value);
  // prop is cleared so the WM_NAME read starts fresh and a value already freed is not freed again.
  prop = {};
  if (!XGetWMName(display, window, &prop) || !prop.value) return std::nullopt;
  std::optional<std::string> title;
  std::string_view raw(reinterpret_cast<char*>(prop.value), prop.nitems);
  if (prop.encoding == XA_STRING) {
    title = latin1_to_utf8(raw);
  } else if (prop.encoding == utf8_string) {
    title = to_valid_utf8(raw);
  } else {
    char** list = nullptr;
    int count = 0;
    // Other encodings go through Xutf8TextPropertyToTextList, where a non-negative result means
    // the text was converted, possibly with some characters unconverted; only the first list entry
    // is used.
    if (Xutf8TextPropertyToTextList(display, &prop, &list, &count) >= Success && count > 0)
      title = to_valid_utf8(list[0]);
    if (list) XFreeStringList(list);
  }
  XFree(prop.value);
  return title;
}
}  // namespace

std::optional<std::vector<std::string>> x11_window_titles(std::string_view image_name,
                                                          const std::filesystem::path& proc_root) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  auto previous = XSetErrorHandler(ignore_x_error);
  const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);

  std::unordered_map<unsigned long, bool> matches;  // pid → has the image name
  std::vector<std::string> titles;
  std::vector<Window> pending;
  // Roots are pushed last screen first, so screen 0 is popped and walked first.
  for (int screen = ScreenCount(display) - 1; screen >= 0; --screen)
    pending.push_back(RootWindow(display, screen));
  std::vector<Window> order;  // depth first, children bottom to top
  while (!pending.empty()) {
    Window window = pending.back();
    pending.pop_back();
    order.push_back(window);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
      // Children are pushed from the end, so the first child listed, the bottom of the stacking
      // order, is popped first.
      for (unsigned int i = count; i-- > 0;) pending.push_back(children[i]);
    }
    if (children) XFree(children);
  }
  for (Window window : order) {
    auto pid = window_pid(display, window, net_wm_pid);
    if (!pid) continue;
    auto known = matches.find(*pid);
    if (known == matches.end()) {
      auto name =
          *pid <= 0x7fffffff ? process_image_name(proc_root, static_cast<int>(*pid)) : std::nullopt;
      // The answer is cached per pid, so a process with many windows is read from proc_root only
      // once.
      known = matches.emplace(*pid, name && ascii_iequals(*name, image_name)).first;
    }
    if (!known->second) continue;
    if (auto title = window_title(display, window, net_wm_name, utf8_string))
      titles.push_back(std::move(*title));
  }
  // XSync makes errors still pending arrive while ignore_x_error is installed, before the previous
  // handler is put back.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return titles;
}
}  // namespace orvi::system
