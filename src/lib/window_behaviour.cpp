#include "lib/start.hpp"

namespace orvi::app {
void show_main_window(shell::App& app) {
  shell::Window* window = app.window("main");
  if (!window) return;
  window->show();
  window->unminimize();
  window->set_focus();
}

void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::close_requested) return;
  // Without a tray host a hidden window could only come back by starting the program again.
  if (app.tray_shown())
    window.hide();
  else
    window.minimize();
  event.prevent_close();
}

void on_second_instance(shell::App& app, const std::vector<std::string>&, const std::string&) {
  show_main_window(app);
}
}  // namespace orvi::app
