#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/expected.hpp"
#include "shell/app_context.hpp"
#include "shell/render_mode.hpp"
#include "shell/service.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace orvi::shell {
class Window;
class CaretRest;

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

// What a window needs of the application that owns it, which outlives it. Called on the
// main thread.
class WindowHost {
 public:
  virtual const AppContext& context() const = 0;
  virtual RenderMode render_mode() const = 0;
  // The per-run key the bridge script sends with every message.
  virtual const std::string& invoke_key() const = 0;
  // What the shell found of the data folder at start, for the bridge script.
  virtual const nlohmann::json& storage_report() const = 0;
  // Runs the window-event handlers.
  virtual void window_event(Window& window, WindowEvent& event) = 0;
  virtual expected<void, std::string> emit(std::string_view event,
                                           const nlohmann::json& payload) = 0;
  // Answers one message of the window's page through `respond`, exactly once.
  virtual void route(Window& window, const nlohmann::json& message, Responder respond) = 0;

 protected:
  ~WindowHost() = default;
};

// A top-level GTK window holding one web view of the same label.
class Window {
 public:
  Window(WindowHost& host, const WindowConfig& config, void* web_context, bool automation);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return config_.label; }
  // Shows the window where and as large as it was when it was last hidden.
  void show();
  void hide();
  // The launch (startup notification) that the next showing of the window completes, or
  // completes now when the window is shown already.
  void set_startup_id(const std::string& id);
  void minimize();
  void unminimize();
  void set_focus();
  void toggle_maximize();
  // GTK's dark preference for the window's screen, so that native pop-ups (select lists,
  // the file chooser) follow the page's theme.
  void set_dark_theme(bool dark);
  bool prefers_dark_theme() const;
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
  // Size, minimum and, when centred, place for the work area of the pointer's monitor.
  void place();
  static int on_delete(GtkWidget*, void*, Window* self);
  static int on_configure(GtkWidget*, void* event, Window* self);
  static int on_state(GtkWidget*, void* event, Window* self);
  static int on_focus(GtkWidget*, void* event, Window* self);
  static void on_view_close(WebKitWebView*, Window* self);
  static void on_destroy(GtkWidget*, Window* self);
  static int on_script_message(void* manager, void* value, void* reply, Window* self);

  WindowHost& host_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool minimized_ = false;
  bool fullscreen_ = false;
  std::pair<int, int> last_size_{-1, -1};
  std::pair<int, int> last_position_{-1, -1};
  struct Geometry {
    int x, y, width, height;
  };
  std::optional<Geometry> hidden_at_;
  std::unique_ptr<CaretRest> caret_rest_;
};
}  // namespace orvi::shell
