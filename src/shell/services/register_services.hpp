#pragma once
#include <functional>
#include <memory>

#include "shell/service.hpp"

namespace orvi::shell::services {
// Hands our five services to `add` in start-up order: autostart ("--minimized"),
// notification, http, updater, process. The single-instance service comes before them
// and belongs to the shell core.
void register_all(const ServiceHost& host,
                  const std::function<void(std::unique_ptr<Service>)>& add);
}  // namespace orvi::shell::services
