#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::shell {
// One allowed URL family of the HTTP service. `port` is "" for the scheme's default port
// only, "*" for any port; `path` is a prefix the request path must start with ("/" = any).
struct UrlScope {
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
};

// Which operations of the shell's services the page of one window may call. Anything not
// listed is refused, every other service included.
class GrantTable {
 public:
  GrantTable() = default;
  // `grants`: {"windows": [...], "allow": {service: [operation...] | "*"}, "scope": {"http":
  // [...]}}.
  // "{name}" in a scope host is replaced from `settings` (the build settings).
  static GrantTable from_json(const nlohmann::json& grants,
                              const std::map<std::string, std::string>& settings);

  bool allows(std::string_view window, std::string_view service, std::string_view operation) const;
  const std::vector<UrlScope>& http_scope() const { return http_scope_; }

 private:
  std::set<std::string, std::less<>> windows_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> allowed_;
  std::set<std::string, std::less<>> whole_services_;
  std::vector<UrlScope> http_scope_;
};

// "{name}" placeholders filled from `settings`; unknown names stay as they are.
std::string fill_settings(std::string_view text,
                          const std::map<std::string, std::string>& settings);
}  // namespace orvi::shell
