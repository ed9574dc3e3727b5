// The window walk speaks XCB on a connection of its own: it runs on the command worker
// while GDK uses Xlib on the main thread, and Xlib's error handler is process-wide.
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply
#include <xcb/xproto.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/latin1.hpp"
#include "common/posix.hpp"
#include "system/system_reader.hpp"
#include "system/utf8.hpp"
#include "system/window_title.hpp"

namespace orvi::system {
namespace {
using Clock = std::chrono::steady_clock;
// A desktop has hundreds of windows; past this many the rest are not looked at.
constexpr std::size_t kMaxWindows = 20000;

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// The reply to one request, waiting for the server only until the deadline. A window that
// vanished in the meantime gives an error, which counts as no reply.
template <class Reply, class Cookie>
std::unique_ptr<Reply, decltype(&std::free)> reply_by(xcb_connection_t* c, Cookie cookie,
                                                      Clock::time_point deadline) {
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c, cookie.sequence, &reply, &error)) {
      std::free(error);
      return {static_cast<Reply*>(reply), &std::free};
    }
    const auto now = Clock::now();
    if (now >= deadline || xcb_connection_has_error(c)) return {nullptr, &std::free};
    // A second at a time at most, then xcb is asked again.
    (void)posix::wait_until(xcb_get_file_descriptor(c), POLLIN,
                            std::min(deadline, now + std::chrono::seconds(1)));
  }
}

xcb_atom_t atom(xcb_connection_t* c, const char* name, Clock::time_point deadline) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_flush(c);
  auto r = reply_by<xcb_intern_atom_reply_t>(c, cookie, deadline);
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_get_property_cookie_t ask_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                       xcb_atom_t type, uint32_t longs) {
  return xcb_get_property(c, 0, w, property, type, 0, longs);
}

// _NET_WM_NAME counts only as UTF8_STRING; WM_NAME as STRING (Latin-1), UTF8_STRING, or
// COMPOUND_TEXT up to its first escape sequence (until then it is Latin-1 too).
std::optional<std::string> title_from(const xcb_get_property_reply_t* r, xcb_atom_t utf8_string,
                                      bool utf8_only) {
  if (!r || r->format != 8 || r->type == XCB_ATOM_NONE) return std::nullopt;
  std::string_view raw(static_cast<const char*>(xcb_get_property_value(r)),
                       static_cast<std::size_t>(xcb_get_property_value_length(r)));
  if (r->type == utf8_string) return to_valid_utf8(raw);
  if (utf8_only) return std::nullopt;
  if (r->type == XCB_ATOM_STRING || raw.find('\x1b') == std::string_view::npos)
    return latin1_to_utf8(raw);
  return std::nullopt;
}
}  // namespace

std::optional<std::vector<std::string>> x11_window_titles(std::string_view image_name,
                                                          const std::filesystem::path& proc_root,
                                                          std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  Connection connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c)) return std::nullopt;
  const xcb_atom_t net_wm_pid = atom(c, "_NET_WM_PID", deadline);
  const xcb_atom_t net_wm_name = atom(c, "_NET_WM_NAME", deadline);
  const xcb_atom_t utf8_string = atom(c, "UTF8_STRING", deadline);

  // Depth first, children bottom to top, as the server lists them.
  std::vector<xcb_window_t> order, pending;
  const xcb_setup_t* setup = xcb_get_setup(c);
  std::vector<xcb_window_t> roots;
  for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
    roots.push_back(it.data->root);
  pending.assign(roots.rbegin(), roots.rend());
  while (!pending.empty() && order.size() < kMaxWindows) {
    xcb_window_t window = pending.back();
    pending.pop_back();
    order.push_back(window);
    auto cookie = xcb_query_tree(c, window);
    xcb_flush(c);
    auto tree = reply_by<xcb_query_tree_reply_t>(c, cookie, deadline);
    if (!tree) {
      if (Clock::now() >= deadline) return std::nullopt;
      continue;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()); i-- > 0;)
      pending.push_back(children[i]);
  }

  // Every window's _NET_WM_PID in one go, then the titles of the matching ones.
  std::vector<xcb_get_property_cookie_t> pids;
  pids.reserve(order.size());
  for (xcb_window_t w : order) pids.push_back(ask_property(c, w, net_wm_pid, XCB_ATOM_CARDINAL, 1));
  xcb_flush(c);
  std::unordered_map<uint32_t, bool> matches;  // pid → has the image name
  std::vector<xcb_window_t> owned;
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto r = reply_by<xcb_get_property_reply_t>(c, pids[i], deadline);
    if (!r) {
      if (Clock::now() >= deadline) return std::nullopt;
      continue;
    }
    if (r->type != XCB_ATOM_CARDINAL || r->format != 32 ||
        xcb_get_property_value_length(r.get()) != 4)
      continue;
    const uint32_t pid = *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    auto known = matches.find(pid);
    if (known == matches.end()) {
      auto name =
          pid <= 0x7fffffff ? process_image_name(proc_root, static_cast<int>(pid)) : std::nullopt;
      known = matches.emplace(pid, name && image_name_matches(*name, image_name)).first;
    }
    if (known->second) owned.push_back(order[i]);
  }

  constexpr uint32_t kTitleLongs = 64 * 1024;  // 256 KiB: far beyond any title
  std::vector<std::string> titles;
  for (xcb_window_t w : owned) {
    auto net = ask_property(c, w, net_wm_name, XCB_GET_PROPERTY_TYPE_ANY, kTitleLongs);
    auto wm = ask_property(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTitleLongs);
    xcb_flush(c);
    auto net_reply = reply_by<xcb_get_property_reply_t>(c, net, deadline);
    auto wm_reply = reply_by<xcb_get_property_reply_t>(c, wm, deadline);
    if (Clock::now() >= deadline && !net_reply && !wm_reply) return std::nullopt;
    auto title = title_from(net_reply.get(), utf8_string, true);
    if (!title) title = title_from(wm_reply.get(), utf8_string, false);
    if (title) titles.push_back(std::move(*title));
  }
  return titles;
}

std::optional<std::string> find_window_title(std::string_view image_name) {
  auto titles = x11_window_titles(image_name);
  if (!titles) return std::nullopt;
  for (auto& title : *titles) {
    // A title that is only the program's name, ".exe" or not, says nothing.
    if (is_usable_title(title, image_name) && !image_name_matches(title, image_name))
      return std::move(title);
  }
  return std::nullopt;
}
}  // namespace orvi::system
