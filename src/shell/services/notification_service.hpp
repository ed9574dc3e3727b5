#pragma once
#include "shell/service.hpp"
#include "shell/services/jobs.hpp"

namespace orvi::shell::services {
// "notification": desktop notifications through libnotify. Permission is not a thing on
// Linux desktops, so it is always granted.
class NotificationService : public Service {
 public:
  explicit NotificationService(ServiceHost host);
  std::string_view name() const override { return "notification"; }
  bool handle(std::string_view operation, const nlohmann::json& args, Responder respond) override;

 private:
  void notify(const nlohmann::json& args, Responder respond);

  ServiceHost host_;
  Jobs jobs_;
};
}  // namespace orvi::shell::services
