#include "lib/start.hpp"

namespace orvi::app {
namespace {
using Entry = shell::TrayMenuEntry;

Entry item(std::string id, std::string text) {
  return {Entry::Kind::item, std::move(id), std::move(text), true};
}
Entry separator() {
  return {Entry::Kind::separator, "", "", true};
}
}  // namespace

expected<void, std::string> setup_app(shell::App& app) {
  shell::TrayIconSetup tray;
  tray.menu = {item("open", "Open Orvi Zovezoda"),
               separator(),
               item("pause", "Pause RPC"),
               item("resume", "Resume RPC"),
               item("switch", "Switch Profile"),
               separator(),
               item("quit", "Exit")};
  tray.id = "main-tray";
  const auto& icon = app.context().default_window_icon;
  if (!icon) return unexpected(std::string("bundled icon"));
  tray.icon = *icon;
  tray.tooltip = "Orvi Zovezoda";
  tray.menu_on_left_click = false;
  tray.on_menu_event = handle_tray_menu_event;
  tray.on_icon_event = handle_tray_icon_event;
  return app.build_tray(std::move(tray));
}

void handle_tray_menu_event(shell::App& app, const shell::TrayMenuEvent& event) {
  const std::string& id = event.id;
  if (id == "open") {
    show_main_window(app);
  } else if (id == "pause") {
    (void)emit_tray_event(app, "tray:pause");
  } else if (id == "resume") {
    (void)emit_tray_event(app, "tray:resume");
  } else if (id == "switch") {
    show_main_window(app);
    (void)emit_tray_event(app, "tray:switch-profile");
  } else if (id == "quit") {
    if (!app.request_exit(0)) app.exit_now(0);
  }
}

void handle_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
  using E = shell::TrayIconEvent;
  if (event.kind == E::Kind::click && event.button == E::Button::left &&
      event.state == E::State::up)
    show_main_window(app);
}

expected<void, std::string> emit_tray_event(shell::App& app, const std::string& event) {
  return app.emit(event, nullptr);
}
}  // namespace orvi::app
