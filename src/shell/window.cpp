#include "shell/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "shell/bridge_router.hpp"
#include "shell/bridge_script.hpp"
#include "shell/caret_rest.hpp"
#include "shell/context_menu.hpp"
#include "shell/icons.hpp"
#include "shell/page_events.hpp"
#include "shell/window_fit.hpp"

namespace orvi::shell {
namespace {
constexpr const char* kOrigin = "orvi://localhost/";
// Larger ones would only lengthen the window's icon property: task switchers that show
// icons that big take the icon theme's.
constexpr int kLargestWindowIcon = 128;

// The reply is the envelope's JSON text, which the bridge script parses: a value handed over
// as such is rebuilt by the web view, which loses the order of its keys. It is built in the
// context of the message it answers; a value of a context of our own corrupted the UI
// process's heap after a while.
void reply(WebKitScriptMessageReply* reply, JSCContext* context, const CommandResult& result) {
  const auto text = reply_text(result);
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

gboolean draw_transparent(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return FALSE;
}

// Keeps `now` and says whether it differs from what was kept.
bool changed(std::pair<int, int>& kept, std::pair<int, int> now) {
  if (kept == now) return false;
  kept = now;
  return true;
}

// The work area of the monitor under the pointer, where the user is looking.
ScreenArea work_area(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle r{};
  gdk_monitor_get_workarea(monitor, &r);
  return {r.x, r.y, r.width, r.height};
}

guint32 server_time(GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* w = gtk_widget_get_window(widget);
  if (w && GDK_IS_X11_WINDOW(w)) return gdk_x11_get_server_time(w);
#endif
  (void)widget;
  return GDK_CURRENT_TIME;
}
}  // namespace

Window::Window(WindowHost& host, const WindowConfig& config, void* web_context, bool automation)
    : host_(host), config_(config) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, config_.title.c_str());
  place();
  gtk_window_set_resizable(win, config_.resizable);
  gtk_window_set_decorated(win, config_.decorations);
  const bool software = host_.render_mode() == RenderMode::software;
  // Without compositing a transparent view blends every partial repaint over what it
  // already holds, so translucent pixels thicken into bands: the surface is opaque then.
  const bool transparent = config_.transparent && !software;
  if (transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(window_, visual);
    gtk_widget_set_app_paintable(window_, TRUE);
    g_signal_connect(window_, "draw", G_CALLBACK(draw_transparent), nullptr);
  }
  // Every size the icon is drawn in, so the desktop never scales one up or down; the
  // one raw icon when the files are missing.
  GList* icons = nullptr;
  const auto pixbufs = icon_pixbufs(host_.context(), kLargestWindowIcon);
  for (const auto& pixbuf : pixbufs) icons = g_list_append(icons, pixbuf.get());
  if (icons) {
    gtk_window_set_icon_list(win, icons);
    g_list_free(icons);
  } else if (const auto& icon = host_.context().default_window_icon; icon && !icon->rgba.empty()) {
    GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon->width,
                                                  icon->height, icon->width * 4);
    gtk_window_set_icon(win, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // WebKit's patterns carry no port: the dev server is matched by host here and by its
  // whole origin in shows_own_page.
  std::string allowed = std::string(kOrigin) + "*";
  if (const auto& dev = host_.context().dev_url) {
    GUri* uri = g_uri_parse(dev->c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri) {
      allowed = std::string(g_uri_get_scheme(uri)) + "://" + g_uri_get_host(uri) + "/*";
      g_uri_unref(uri);
    }
  }
  const char* allow_list[] = {allowed.c_str(), nullptr};
  auto source = bridge_script(host_.invoke_key(), render_mode_name(host_.render_mode()),
                              host_.storage_report());
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "orvi", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::orvi",
                   G_CALLBACK(on_script_message), this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                       "user-content-manager", content,
                                       "is-controlled-by-automation", automation, nullptr));
  g_object_unref(content);
  if (transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  } else if (config_.transparent) {
    // The page's own dark background, so nothing flashes white before its first paint.
    GdkRGBA surface{11 / 255.0, 11 / 255.0, 14 / 255.0, 1};
    webkit_web_view_set_background_color(view_, &surface);
  }
  if (software) {
    // On a software GL driver every composited frame costs processor time.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  connect_context_menu(view_);
  caret_rest_ = std::make_unique<CaretRest>(window_, GTK_WIDGET(view_),
                                            [this](const std::string& s) { evaluate(s); });

  gtk_widget_show(GTK_WIDGET(view_));
  if (config_.visible) gtk_widget_show(window_);
}

Window::~Window() {
  caret_rest_.reset();
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void Window::show() {
  if (!window_) return;
  // GTK forgets a window's place when it is unmapped; the user's place and size stand once
  // it was shown, and a window hidden before the user gave it one is placed as at first.
  if (!gtk_widget_get_visible(window_)) {
    GtkWindow* win = GTK_WINDOW(window_);
    if (hidden_at_) {
      gtk_window_move(win, hidden_at_->x, hidden_at_->y);
      gtk_window_resize(win, hidden_at_->width, hidden_at_->height);
    } else {
      place();
    }
  }
  gtk_widget_show(window_);
}

void Window::place() {
  GtkWindow* win = GTK_WINDOW(window_);
  // GTK's own centring would keep the configured size, larger than a small or scaled screen.
  const WindowFit fit = fit_window(config_, work_area(window_));
  gtk_window_set_default_size(win, fit.frame.width, fit.frame.height);
  if (fit.min_width || fit.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = fit.min_width;
    geometry.min_height = fit.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (config_.center) gtk_window_move(win, fit.frame.x, fit.frame.y);
}
void Window::hide() {
  if (!window_) return;
  GtkWindow* win = GTK_WINDOW(window_);
  // A maximised or full-screen window comes back as such; its size is not the user's own.
  if (gtk_widget_get_visible(window_) && !is_maximized() && !fullscreen_) {
    Geometry g{};
    gtk_window_get_position(win, &g.x, &g.y);
    gtk_window_get_size(win, &g.width, &g.height);
    hidden_at_ = g;
  }
  gtk_widget_hide(window_);
}
void Window::set_startup_id(const std::string& id) {
  if (window_) gtk_window_set_startup_id(GTK_WINDOW(window_), id.c_str());
}
void Window::minimize() {
  if (window_) gtk_window_iconify(GTK_WINDOW(window_));
}
void Window::unminimize() {
  if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
}
void Window::set_focus() {
  if (window_) gtk_window_present_with_time(GTK_WINDOW(window_), server_time(window_));
}
void Window::set_dark_theme(bool dark) {
  if (!window_) return;
  g_object_set(gtk_settings_get_for_screen(gtk_widget_get_screen(window_)),
               "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}
bool Window::prefers_dark_theme() const {
  gboolean dark = FALSE;
  if (window_)
    g_object_get(gtk_settings_get_for_screen(gtk_widget_get_screen(window_)),
                 "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}
void Window::toggle_maximize() {
  if (!window_) return;
  if (is_maximized())
    gtk_window_unmaximize(GTK_WINDOW(window_));
  else
    gtk_window_maximize(GTK_WINDOW(window_));
}

void Window::start_dragging() {
  if (!window_) return;
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // WebKitGTK has no app-region support; the page asks on mouse-down and we start the move.
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, server_time(window_));
}

void Window::request_close() {
  if (!window_) return;
  WindowEvent event{WindowEvent::Kind::close_requested};
  host_.window_event(*this, event);
  if (!event.close_prevented && window_) gtk_widget_destroy(window_);
}

bool Window::is_maximized() const {
  return window_ && gtk_window_is_maximized(GTK_WINDOW(window_));
}
bool Window::is_visible() const {
  return window_ && gtk_widget_get_visible(window_);
}
bool Window::is_focused() const {
  return window_ && gtk_window_is_active(GTK_WINDOW(window_));
}
bool Window::is_decorated() const {
  return window_ && gtk_window_get_decorated(GTK_WINDOW(window_));
}
bool Window::is_resizable() const {
  return window_ && gtk_window_get_resizable(GTK_WINDOW(window_));
}
std::string Window::title() const {
  const char* t = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
  return t ? t : "";
}
int Window::scale_factor() const {
  return window_ ? gtk_widget_get_scale_factor(window_) : 1;
}

nlohmann::json Window::inner_size() const {
  if (!window_) return nullptr;
  int s = scale_factor();
  return {{"width", gtk_widget_get_allocated_width(GTK_WIDGET(view_)) * s},
          {"height", gtk_widget_get_allocated_height(GTK_WIDGET(view_)) * s}};
}
nlohmann::json Window::outer_size() const {
  if (!window_) return nullptr;
  int w = 0, h = 0, s = scale_factor();
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  return {{"width", w * s}, {"height", h * s}};
}
nlohmann::json Window::outer_position() const {
  if (!window_) return nullptr;
  int x = 0, y = 0, s = scale_factor();
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return {{"x", x * s}, {"y", y * s}};
}

void Window::load(const std::string& uri) {
  if (view_) webkit_web_view_load_uri(view_, uri.c_str());
}

bool Window::shows_own_page() const {
  if (!view_) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  if (!uri) return false;
  std::string_view u(uri);
  const auto& dev = host_.context().dev_url;
  return dev ? u.starts_with(*dev) : u.starts_with(kOrigin);
}

void Window::evaluate(const std::string& script) {
  if (view_)
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

int Window::on_delete(GtkWidget*, void*, Window* self) {
  self->request_close();
  return TRUE;  // request_close destroys the window itself when nobody keeps it
}

int Window::on_configure(GtkWidget*, void* raw, Window* self) {
  auto* event = static_cast<GdkEventConfigure*>(raw);
  const int s = self->scale_factor();
  if (changed(self->last_size_, {event->width, event->height})) {
    WindowEvent e{
        .kind = WindowEvent::Kind::resized, .width = event->width * s, .height = event->height * s};
    self->host_.window_event(*self, e);
    (void)self->host_.emit(page_events::window_resized, {{"width", e.width}, {"height", e.height}});
  }
  if (changed(self->last_position_, {event->x, event->y})) {
    WindowEvent e{.kind = WindowEvent::Kind::moved, .x = event->x * s, .y = event->y * s};
    self->host_.window_event(*self, e);
  }
  return FALSE;
}

int Window::on_state(GtkWidget*, void* raw, Window* self) {
  auto* event = static_cast<GdkEventWindowState*>(raw);
  self->minimized_ = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  self->fullscreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  return FALSE;
}

int Window::on_focus(GtkWidget*, void* raw, Window* self) {
  auto* event = static_cast<GdkEventFocus*>(raw);
  WindowEvent e{event->in ? WindowEvent::Kind::focused : WindowEvent::Kind::unfocused};
  self->host_.window_event(*self, e);
  return FALSE;
}

void Window::on_view_close(WebKitWebView*, Window* self) {
  self->request_close();
}

void Window::on_destroy(GtkWidget*, Window* self) {
  self->caret_rest_.reset();
  self->window_ = nullptr;
  self->view_ = nullptr;
  WindowEvent e{WindowEvent::Kind::destroyed};
  self->host_.window_event(*self, e);
}

int Window::on_script_message(void*, void* raw_value, void* raw_reply, Window* self) {
  auto* value = static_cast<JSCValue*>(raw_value);
  auto* message_reply = static_cast<WebKitScriptMessageReply*>(raw_reply);
  nlohmann::json message;
  if (char* text = jsc_value_to_json(value, 0)) {
    message = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
  }
  webkit_script_message_reply_ref(message_reply);
  auto held =
      std::shared_ptr<WebKitScriptMessageReply>(message_reply, webkit_script_message_reply_unref);
  auto context = std::shared_ptr<JSCContext>(
      JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), g_object_unref);
  self->host_.route(*self, message, [held, context](CommandResult result) {
    reply(held.get(), context.get(), result);
  });
  return TRUE;
}
}  // namespace orvi::shell
