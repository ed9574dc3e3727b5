#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "shell/app_context.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace orvi::shell {
class App;

// What the window-event handlers are told. A close request can be cancelled; when nobody
// cancels it the window is destroyed.
struct WindowEvent {
  enum class Kind { close_requested, resized, moved, focused, unfocused, destroyed };
  Kind kind;
  int width = 0, height = 0;  // resized: physical pixels
  int x = 0, y = 0;           // moved
  void prevent_close() { close_prevented = true; }
  bool close_prevented = false;
};

// A top-level GTK window holding one web view of the same label.
class Window {
 public:
  Window(App& app, const WindowConfig& config, void* web_context, bool automation);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return config_.label; }
  App& app() const { return app_; }
  void show();
  void hide();
  void minimize();
  void unminimize();
  void set_focus();
  void toggle_maximize();
  // Starts a move of the window at the pointer, as a title-bar drag would.
  void start_dragging();
  // Goes through the window-event handlers like a click on a close button.
  void request_close();

  bool is_maximized() const;
  bool is_minimized() const { return minimized_; }
  bool is_fullscreen() const { return fullscreen_; }
  bool is_visible() const;
  bool is_focused() const;
  bool is_decorated() const;
  bool is_resizable() const;
  std::string title() const;
  int scale_factor() const;
  nlohmann::json inner_size() const;
  nlohmann::json outer_size() const;
  nlohmann::json outer_position() const;

  void load(const std::string& uri);
  // True when the web view shows a page of our own origin (the embedded assets, or the
  // development server in a development build).
  bool shows_own_page() const;
  // Runs a script in the page's main world; nothing waits for it.
  void evaluate(const std::string& script);

  WebKitWebView* web_view() const { return view_; }
  GtkWidget* widget() const { return window_; }

 private:
  static int on_delete(GtkWidget*, void*, Window* self);
  static int on_configure(GtkWidget*, void* event, Window* self);
  static int on_state(GtkWidget*, void* event, Window* self);
  static int on_focus(GtkWidget*, void* event, Window* self);
  static void on_view_close(WebKitWebView*, Window* self);
  static void on_destroy(GtkWidget*, Window* self);
  static int on_script_message(void* manager, void* value, void* reply, Window* self);

  App& app_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool minimized_ = false;
  bool fullscreen_ = false;
  int last_width_ = -1, last_height_ = -1;
  int last_x_ = -1, last_y_ = -1;
};
}  // namespace orvi::shell
