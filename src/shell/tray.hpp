#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/expected.hpp"
#include "shell/app_context.hpp"

namespace orvi::shell {
class App;

struct TrayMenuEntry {
  enum class Kind { item, separator };
  Kind kind = Kind::item;
  std::string id;
  std::string text;
  bool enabled = true;
};

struct TrayMenuEvent {
  std::string id;
};

// A pointer event on the icon, as the tray host reports it.
struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  enum class Button { left, right, middle };
  enum class State { up, down };
  Kind kind = Kind::click;
  Button button = Button::left;
  State state = State::up;
  std::string id;
  int x = 0, y = 0;
};

struct TrayIconSetup {
  std::string id;
  Icon icon;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  bool menu_on_left_click = true;
  std::function<void(App&, const TrayMenuEvent&)> on_menu_event;
  std::function<void(App&, const TrayIconEvent&)> on_icon_event;
};

// A StatusNotifierItem on the session bus with its menu exported over dbusmenu.
class Tray {
 public:
  virtual ~Tray() = default;
  // Sends what is still queued for the bus (answers to the host) before the process ends.
  virtual void flush() = 0;
  // Whether a tray host shows the icon now (a StatusNotifierHost registered with the watcher).
  virtual bool host_present() const = 0;
  // nullptr (no error) when there is no session bus: the program runs without a tray. The
  // item goes on the bus once the connect, made off this thread, is through. Says once on
  // standard error when no tray host shows the icon at start, or the bus cannot be reached.
  static expected<std::unique_ptr<Tray>, std::string> create(App& app, TrayIconSetup setup,
                                                             const std::string& title);
};
}  // namespace orvi::shell
