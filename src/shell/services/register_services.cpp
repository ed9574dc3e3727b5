/*
 * Builds each service with a copy of the shared host and hands ownership to add in a fixed order.
 * The exception is autostart, which is built from make_autostart_service with its argument list
 * instead of the host.
 */
#include "shell/services/register_services.hpp"

#include "shell/services/autostart_service.hpp"
#include "shell/services/http_service.hpp"
#include "shell/services/notification_service.hpp"
#include "shell/services/process_service.hpp"
#include "shell/services/updater_service.hpp"

namespace orvi::shell::services {
void register_all(const ServiceHost& host,
                  const std::function<void(std::unique_ptr<Service>)>& add) {
  add(std::make_unique<AutostartService>(make_autostart_service({"--minimized"})));
  add(std::make_unique<NotificationService>(host));
  // HttpService is given an empty list of ScopeRule.
  add(std::make_unique<HttpService>(host, std::vector<ScopeRule>{}));  // scope: the grant table's
  add(std::make_unique<UpdaterService>(host, default_updater_config()));
  add(std::make_unique<ProcessService>(host));
}
}  // namespace orvi::shell::services
