#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "shell/app_context.hpp"
#include "shell/service.hpp"
#include "shell/window.hpp"

namespace orvi::shell {
// The open window of that label, or null.
using FindWindow = std::function<Window*(std::string_view label)>;
// Sends an event to every page of our own origin; the name is checked first.
using EmitEvent =
    std::function<expected<void, std::string>(std::string_view event, const nlohmann::json&)>;

// The shell's own plug-in services: "window" (the calling page's window), "event"
// (listen, unlisten, emit) and "app" (name, version, identifier).
std::unique_ptr<Service> make_window_service(FindWindow find_window);
std::unique_ptr<Service> make_event_service(EmitEvent emit_event);
std::unique_ptr<Service> make_app_service(const AppContext& context);
}  // namespace orvi::shell
