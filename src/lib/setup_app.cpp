/*
 * Builds the tray icon and its menu from tray_menu and routes the tray's events. A menu choice is
 * matched back to its row by id and runs that row's actions in order, and a left-button release on
 * the icon shows the main window.
 */
#include <algorithm>

#include "lib/start.hpp"
#include "lib/tray_menu.hpp"

namespace orvi::app {
expected<void, std::string> setup_app(shell::App& app) {
  shell::TrayIconSetup tray;
  for (const auto& row : tray_menu) {
    using Kind = shell::TrayMenuEntry::Kind;
    // An empty id makes a separator entry.
    tray.menu.push_back({row.id.empty() ? Kind::separator : Kind::item, std::string(row.id),
                         std::string(row.text), true});
  }
  tray.id = "main-tray";
  const auto& icon = app.context().default_window_icon;
  // Without a default window icon no tray is built, and the error names the missing icon.
  if (!icon) return unexpected(std::string("bundled icon"));
  tray.icon = *icon;
  tray.tooltip = "Orvi Zovezoda";
  tray.menu_on_left_click = false;
  tray.on_menu_event = handle_tray_menu_event;
  tray.on_icon_event = handle_tray_icon_event;
  return app.build_tray(std::move(tray));
}

void handle_tray_menu_event(shell::App& app, const shell::TrayMenuEvent& event) {
  // Empty ids are skipped, so an event with an empty id never matches a separator.
  const auto row = std::ranges::find_if(
      tray_menu, [&](const TrayMenuRow& r) { return !r.id.empty() && r.id == event.id; });
  if (row == tray_menu.end()) return;
  const TrayAction& action = row->action;
  if (action.show_window) show_main_window(app);
  if (!action.event.empty()) (void)emit_tray_event(app, action.event);
  if (action.exit && !app.request_exit(0)) app.exit_now(0);
}

void handle_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
  using E = shell::TrayIconEvent;
  if (event.kind == E::Kind::click && event.button == E::Button::left &&
      event.state == E::State::up)
    show_main_window(app);
}

expected<void, std::string> emit_tray_event(shell::App& app, std::string_view event) {
  return app.emit(event, nullptr);
}
}  // namespace orvi::app
