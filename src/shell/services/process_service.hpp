#pragma once
#include <string>

#include "shell/service.hpp"

namespace orvi::shell::services {
// "process": `restart` releases what must not outlive this image (the single-instance
// socket) and re-executes our own executable with the same arguments; it answers only
// when that fails. There is no `exit` here: the page may not end the program this way.
class ProcessService : public Service {
 public:
  explicit ProcessService(ServiceHost host, std::string executable = {});
  std::string_view name() const override { return "process"; }
  bool handle(std::string_view operation, const nlohmann::json& args, Responder respond) override;

 private:
  void restart(Responder respond);

  ServiceHost host_;
  std::string executable_;
};
}  // namespace orvi::shell::services
