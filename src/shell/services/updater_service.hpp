#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "shell/service.hpp"
#include "shell/services/jobs.hpp"
#include "shell/services/updater.hpp"

namespace orvi::shell::services {
// "updater": `check` answers null or {rid, version, currentVersion, body, date};
// `download_and_install` {rid, channel} emits Started / Progress / Finished on `channel`
// and answers null once the new program is in place.
class UpdaterService : public Service {
 public:
  UpdaterService(ServiceHost host, UpdaterConfig config);
  std::string_view name() const override { return "updater"; }
  // Endpoint, key and version are the application configuration's, once it is built.
  expected<void, std::string> start(ServiceHost& host, const AppContext& context) override;
  bool handle(std::string_view operation, const nlohmann::json& args, Responder respond) override;

 private:
  struct Offer {
    UpdateManifest manifest;
    bool installing = false;
  };
  struct State {
    std::map<std::uint64_t, Offer> offers;
    std::uint64_t next_rid = 1;
  };
  void check(Responder respond);
  void install(const nlohmann::json& args, Responder respond);

  ServiceHost host_;
  std::shared_ptr<const Updater> updater_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  Jobs jobs_;
};
}  // namespace orvi::shell::services
