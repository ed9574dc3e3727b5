/*
 * Builds a per-window table of allowed service operations and HTTP URL scopes from a JSON grants
 * object, then answers whether a window may call an operation. from_json reads everything once and
 * fills "{name}" placeholders in scope hosts through fill_settings; allows only reads the sets it
 * built.
 */
#include "shell/grant_table.hpp"

namespace orvi::shell {
std::string fill_settings(std::string_view text,
                          const std::map<std::string, std::string>& settings) {
  std::string out;
  while (!text.empty()) {
    auto open = text.find('{');
    auto close = open == std::string_view::npos ? open : text.find('}', open);
    // No '{', or a '{' with no '}' after it, ends the loop, and the rest is copied unchanged by
    // the append below.
    if (close == std::string_view::npos) break;
    out += text.substr(0, open);
    auto it = settings.find(std::string(text.substr(open + 1, close - open - 1)));
    // Example: with settings {"host": "a.b"}, "x.{host}:{port}" becomes "x.a.b:{port}", since an
    // unknown name keeps its braces.
    out +=
        it != settings.end() ? std::string_view(it->second) : text.substr(open, close - open + 1);
    text.remove_prefix(close + 1);
  }
  out += text;
  return out;
}

GrantTable GrantTable::from_json(const nlohmann::json& grants,
                                 const std::map<std::string, std::string>& settings) {
  GrantTable table;
  const auto windows = grants.value("windows", nlohmann::json::array());
  for (const auto& w : windows)
    if (w.is_string()) table.windows_.insert(w.get<std::string>());
  const auto allow = grants.value("allow", nlohmann::json::object());
  for (const auto& [service, ops] : allow.items()) {
    // Only the string "*" grants every operation; any other value is walked element by element,
    // skipping non-strings.
    if (ops == "*") {
      table.whole_services_.insert(service);
      continue;
    }
    auto& set = table.allowed_[service];
    for (const auto& op : ops)
      if (op.is_string()) set.insert(op.get<std::string>());
  }
  const auto scope = grants.value("scope", nlohmann::json::object());
  const auto http = scope.value("http", nlohmann::json::array());
  for (const auto& entry : http) {
    table.http_scope_.push_back({entry.value("scheme", ""),
                                 fill_settings(entry.value("host", ""), settings),
                                 entry.value("port", ""), entry.value("path", "/")});
  }
  return table;
}

bool GrantTable::allows(std::string_view window, std::string_view service,
                        std::string_view operation) const {
  // The window check comes first, so even a whole-service grant needs a listed window.
  if (!windows_.contains(window)) return false;
  if (whole_services_.contains(service)) return true;
  auto it = allowed_.find(service);
  return it != allowed_.end() && it->second.contains(operation);
}
}  // namespace orvi::shell
