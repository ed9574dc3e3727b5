/*
 * Judges URLs with libcurl's URL parser, against either the grant table's scope rules or the
 * updater's HTTPS-only rule. `parse` reads the scheme, host, port, raw and percent-decoded path,
 * and any user info once. `matches` then compares one rule exactly: scheme, host, port with the
 * scheme default filled in, and path prefix. Both entry points answer with curl's re-serialised
 * URL minus its fragment, which is the text the caller goes on to request.
 */
#include "shell/services/url_scope.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <optional>

namespace orvi::shell::services {
namespace {
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Copies curl's allocated text and frees it. A missing part and a curl error both give nullopt.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(u, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

struct ParsedUrl {
  UrlHandle handle;
  std::string scheme, host, path, decoded_path;
  std::optional<std::string> port;  // only when the URL names one
  bool has_user_info = false;
};

expected<ParsedUrl, std::string> parse(std::string_view url) {
  ParsedUrl p{UrlHandle(curl_url()), {}, {}, {}, {}, {}, false};
  std::string text(url);
  // An embedded NUL is refused because `c_str` would cut the URL short, and a different URL would
  // be checked than the one given.
  if (!p.handle || text.find('\0') != std::string::npos ||
      curl_url_set(p.handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return unexpected(fmt::format("invalid URL: {}", url));
  }
  p.scheme = part(p.handle.get(), CURLUPART_SCHEME).value_or("");
  p.host = part(p.handle.get(), CURLUPART_HOST).value_or("");
  // A URL with no path is treated as "/".
  p.path = part(p.handle.get(), CURLUPART_PATH).value_or("/");
  p.port = part(p.handle.get(), CURLUPART_PORT);
  // Any user name, password or login options counts; both entry points refuse such URLs.
  p.has_user_info = part(p.handle.get(), CURLUPART_USER) ||
                    part(p.handle.get(), CURLUPART_PASSWORD) ||
                    part(p.handle.get(), CURLUPART_OPTIONS);
  // A path whose escapes do not decode (a NUL among them) cannot be judged: refuse it.
  auto decoded = part(p.handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
  if (!decoded) return unexpected(fmt::format("invalid URL: {}", url));
  p.decoded_path = *decoded;
  return p;
}

// Dot segments and backslashes after decoding would let a server that decodes before it
// resolves leave the allowed prefix ("/api/%2e%2e/x"); curl has already removed the plain ones.
bool path_stays_put(std::string_view decoded) {
  if (decoded.find('\\') != std::string_view::npos) return false;
  // The path is split on "/". For example, "/api/../x" gives the segments "", "api" and "..", and
  // is refused; "/a/b" passes.
  while (!decoded.empty()) {
    auto end = decoded.find('/');
    auto seg = decoded.substr(0, end);
    if (seg == "." || seg == "..") return false;
    if (end == std::string_view::npos) break;
    decoded.remove_prefix(end + 1);
  }
  return true;
}

std::string_view default_port(std::string_view scheme) {
  // Any scheme other than https falls back to 80.
  return scheme == "https" ? "443" : "80";
}

bool matches(const ParsedUrl& p, const ScopeRule& rule) {
  if (p.has_user_info || p.scheme != rule.scheme || p.host != rule.host) return false;
  if (rule.port.empty()
          ? p.port && *p.port != default_port(p.scheme)
          : rule.port != "*" && p.port.value_or(std::string(default_port(p.scheme))) != rule.port) {
    return false;
  }
  // A "/" rule admits every path without the decoded checks.
  if (rule.path == "/") return true;
  // Both forms must carry the prefix. With rule "/api/", "/api/%2e%2e/x" passes on raw and decoded
  // text, but fails path_stays_put on "/api/../x".
  return p.path.starts_with(rule.path) && p.decoded_path.starts_with(rule.path) &&
         path_stays_put(p.decoded_path);
}

expected<std::string, std::string> final_url(ParsedUrl& p) {
  // The fragment is dropped because it is never sent; what remains is curl's normalised form.
  curl_url_set(p.handle.get(), CURLUPART_FRAGMENT, nullptr, 0);
  auto out = part(p.handle.get(), CURLUPART_URL);
  if (!out) return unexpected(std::string("invalid URL"));
  return *out;
}
}  // namespace

expected<std::string, std::string> check_url_scope(std::string_view url,
                                                   const std::vector<ScopeRule>& rules) {
  auto parsed = parse(url);
  if (!parsed) return unexpected(parsed.error());
  // The first matching rule decides; an empty rule list refuses every URL.
  for (const auto& rule : rules) {
    if (matches(*parsed, rule)) return final_url(*parsed);
  }
  return unexpected(fmt::format("URL not allowed by the HTTP scope: {}", url));
}

expected<std::string, std::string> check_https_only(std::string_view url) {
  auto parsed = parse(url);
  if (!parsed) return unexpected(parsed.error());
  // An empty host is refused; any host or port is otherwise allowed.
  if (parsed->scheme != "https" || parsed->has_user_info || parsed->host.empty()) {
    return unexpected(fmt::format("only HTTPS URLs are allowed: {}", url));
  }
  return final_url(*parsed);
}
}  // namespace orvi::shell::services
