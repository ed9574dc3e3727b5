#pragma once
#include <array>
#include <string_view>

#include "shell/page_events.hpp"

namespace orvi::app {
// What choosing a menu item does, in this order: show the main window, send `event` to the
// page (none when empty), ask the program to exit.
struct TrayAction {
  bool show_window = false;
  std::string_view event;
  bool exit = false;
};

// One row of the tray menu; a row without an id is a separator.
struct TrayMenuRow {
  std::string_view id;
  std::string_view text;
  TrayAction action;
};

inline constexpr std::array<TrayMenuRow, 7> tray_menu{{
    {"open", "Open Orvi Zovezoda", {.show_window = true, .event = {}, .exit = false}},
    {.id = {}, .text = {}, .action = {}},
    {"pause",
     "Pause RPC",
     {.show_window = false, .event = shell::page_events::tray_pause, .exit = false}},
    {"resume",
     "Resume RPC",
     {.show_window = false, .event = shell::page_events::tray_resume, .exit = false}},
    // Shown first, so the dialog the event opens is in view.
    {"switch",
     "Switch Profile",
     {.show_window = true, .event = shell::page_events::tray_switch_profile, .exit = false}},
    {.id = {}, .text = {}, .action = {}},
    {"quit", "Exit", {.show_window = false, .event = {}, .exit = true}},
}};
}  // namespace orvi::app
