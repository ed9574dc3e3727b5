#pragma once
#include <memory>

#include "shell/service.hpp"

namespace orvi::shell {
class App;
// The shell's own plug-in services: "window" (the calling page's window), "event"
// (listen, unlisten, emit) and "app" (name, version, identifier).
std::unique_ptr<Service> make_window_service(App& app);
std::unique_ptr<Service> make_event_service(App& app);
std::unique_ptr<Service> make_app_service(App& app);
}  // namespace orvi::shell
