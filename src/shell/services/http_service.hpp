#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>

#include "shell/service.hpp"
#include "shell/services/http_transfer.hpp"
#include "shell/services/jobs.hpp"
#include "shell/services/url_scope.hpp"

namespace orvi::shell::services {
// "http": the page's fetch, within the page's URL scope (see url_scope.hpp). A request is
// created by `fetch` (checked there, nothing sent), sent by `fetch_send` on a worker thread,
// and its body read by `fetch_read_body` one chunk per call.
class HttpService : public Service {
 public:
  HttpService(ServiceHost host, std::vector<ScopeRule> scope, TransportOverrides overrides = {});
  std::string_view name() const override { return "http"; }
  // The scope is the grant table's, once the application is built.
  expected<void, std::string> start(ServiceHost& host, const AppContext& context) override;
  bool handle(std::string_view operation, const nlohmann::json& args, Responder respond) override;

  static constexpr std::size_t kBodyChunk = 64 * 1024;

 private:
  struct Request {
    HttpRequest request;
    std::shared_ptr<std::stop_source> cancel = std::make_shared<std::stop_source>();
    bool sent = false;
    bool answered = false;
    std::string body;
    std::size_t offset = 0;
  };
  struct State {
    std::map<std::uint64_t, Request> requests;
    std::uint64_t next_rid = 1;
  };

  CommandResult fetch(const nlohmann::json& args);
  void send(const nlohmann::json& args, Responder respond);
  CommandResult read_body(const nlohmann::json& args);
  CommandResult cancel(std::string_view operation, const nlohmann::json& args);
  expected<std::string, std::string> check(std::string_view url) const;

  ServiceHost host_;
  std::vector<ScopeRule> scope_;
  TransportOverrides overrides_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  Jobs jobs_;  // last: joined before the rest goes
};
}  // namespace orvi::shell::services
