#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"
#include "shell/app.hpp"

namespace orvi::app {
// The program's start: services, states and hooks on the shell, the configuration built on
// its own thread, then the window loop. Never returns; exit codes 0 and 101.
[[noreturn]] void run();

// The set-up hook: builds the tray menu and the tray icon.
expected<void, std::string> setup_app(shell::App& app);
void handle_tray_menu_event(shell::App& app, const shell::TrayMenuEvent& event);
void handle_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);
// Sends `event` with the payload null to every page.
expected<void, std::string> emit_tray_event(shell::App& app, std::string_view event);

// Window "main": shown, restored and focused; nothing when it does not exist.
void show_main_window(shell::App& app);
// A close request hides the window instead; every other event is ignored.
void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);
void on_second_instance(shell::App& app, const std::vector<std::string>& args,
                        const std::string& cwd);
}  // namespace orvi::app
