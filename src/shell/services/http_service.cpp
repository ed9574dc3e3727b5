/*
 * Implements the page's fetch as a protocol keyed by request ids. fetch validates url, method,
 * headers and a base64 body, checks the URL against the scope and stores the request under a new
 * id. fetch_send runs http_transfer on a worker from jobs_ and posts the result back to the main
 * thread, where the body is kept. fetch_read_body then hands the body out in base64 chunks and
 * drops the entry after the last one. The request map lives in a shared State so posted callbacks
 * can reach it; once an entry is erased by a cancel, a failure or the end of its body, later calls
 * with that id fail.
 */
#include "shell/services/http_service.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "shell/service_args.hpp"
#include "shell/services/base64.hpp"
#include "shell/services/url_scope.hpp"

namespace orvi::shell::services {
namespace {
using nlohmann::ordered_json;

bool is_token(std::string_view s) {
  constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  // An HTTP token is one or more letters, digits or the listed specials, so a name or method
  // holding a space, colon or line break is refused.
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSpecials.find(c) != std::string_view::npos;
  });
}

// A line break in a value would start a header of the page's choosing.
bool is_header_value(std::string_view s) {
  return s.find_first_of("\r\n", 0) == std::string_view::npos &&
         s.find('\0') == std::string_view::npos;
}

ordered_json header_array(const HeaderList& headers) {
  auto out = ordered_json::array();
  // Each header becomes a two-element array, keeping the order and any repeated names that a JSON
  // object would merge.
  for (const auto& [name, value] : headers) out.push_back({name, value});
  return out;
}

expected<HeaderList, std::string> read_headers(const ServiceArgs& a) {
  HeaderList headers;
  const auto* v = a.find("headers");
  // Absent or null headers mean none. A pair of the wrong length or a non-string side rejects the
  // whole call.
  if (!v || v->is_null()) return headers;
  if (!v->is_array())
    return unexpected(a.error("headers", "expected a list of [name, value] pairs"));
  for (const auto& pair : *v) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      return unexpected(a.error("headers", "expected a list of [name, value] pairs"));
    }
    auto name = pair[0].get<std::string>(), value = pair[1].get<std::string>();
    if (!is_token(name) || !is_header_value(value)) {
      return unexpected(a.error("headers", "invalid header " + name));
    }
    headers.emplace_back(std::move(name), std::move(value));
  }
  return headers;
}
}  // namespace

HttpService::HttpService(ServiceHost host, std::vector<ScopeRule> scope,
                         TransportOverrides overrides)
    : host_(std::move(host)), scope_(std::move(scope)), overrides_(std::move(overrides)) {}

expected<void, std::string> HttpService::start(ServiceHost&, const AppContext& context) {
  scope_ = context.grants.http_scope();
  return {};
}

expected<std::string, std::string> HttpService::check(std::string_view url) const {
  return check_url_scope(url, scope_);
}

bool HttpService::handle(std::string_view operation, const nlohmann::json& args,
                         Responder respond) {
  using S = HttpService;
  static constexpr Operation<S> kOperations[] = {
      {"fetch", [](S& s, const nlohmann::json& a, Responder r) { r(s.fetch(a)); }},
      {"fetch_send", [](S& s, const nlohmann::json& a, Responder r) { s.send(a, std::move(r)); }},
      {"fetch_read_body", [](S& s, const nlohmann::json& a, Responder r) { r(s.read_body(a)); }},
      {"fetch_cancel",
       [](S& s, const nlohmann::json& a, Responder r) { r(s.cancel("fetch_cancel", a)); }},
      {"fetch_cancel_body",
       [](S& s, const nlohmann::json& a, Responder r) { r(s.cancel("fetch_cancel_body", a)); }},
  };
  return run_operation<S>(*this, kOperations, operation, args, std::move(respond));
}

CommandResult HttpService::fetch(const nlohmann::json& args) {
  ServiceArgs a("http", "fetch", args);
  auto url = a.text("url");
  if (!url) return unexpected(url.error());
  auto method = a.optional_text("method");
  if (!method) return unexpected(method.error());
  // A missing method means GET. ASCII lowercase letters are raised, so "post" is stored as "POST",
  // which http_transfer compares case-sensitively.
  std::string verb = method->value_or("GET");
  std::transform(verb.begin(), verb.end(), verb.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  if (!is_token(verb)) return unexpected(a.error("method", "invalid HTTP method"));
  auto headers = read_headers(a);
  if (!headers) return unexpected(headers.error());
  auto body = a.optional_text("body");
  if (!body) return unexpected(body.error());
  std::optional<std::string> raw_body;
  if (*body) {
    // The body arrives as base64 and is stored as raw bytes; an absent or null body leaves none.
    auto decoded = base64_decode(**body);
    if (!decoded) return unexpected(a.error("body", "expected base64 text"));
    raw_body = std::move(*decoded);
  }
  // The scope is checked here, before anything exists to send.
  auto checked = check(*url);
  if (!checked) return unexpected(checked.error());

  // Ids start at 1 and only grow, so an id is not handed out again while the service lives.
  auto rid = state_->next_rid++;
  Request r;
  r.request = HttpRequest{verb, *checked, std::move(*headers), std::move(raw_body)};
  state_->requests.emplace(rid, std::move(r));
  return ordered_json(rid);
}

void HttpService::send(const nlohmann::json& args, Responder respond) {
  ServiceArgs a("http", "fetch_send", args);
  auto rid = a.rid();
  if (!rid) return respond(unexpected(rid.error()));
  auto it = state_->requests.find(*rid);
  if (it == state_->requests.end())
    return respond(unexpected(fmt::format("unknown request {}", *rid)));
  // A second fetch_send for the same id is refused, so each request runs at most one transfer.
  if (it->second.sent) return respond(unexpected(fmt::format("request {} was already sent", *rid)));
  it->second.sent = true;

  TransferOptions options;
  // The worker gets its own copy of the scope, which http_transfer uses to check the first URL and
  // every redirect target.
  options.check_url = [scope = scope_](std::string_view url) {
    return check_url_scope(url, scope);
  };
  options.overrides = overrides_;
  // The job copies the request and shares the cancel source and the state, so it does not depend
  // on the map entry, which a cancel may erase while the transfer runs.
  jobs_.run([request = it->second.request, cancel = it->second.cancel, options, state = state_,
             post = host_.post, rid = *rid,
             respond = std::move(respond)](std::stop_token stop) mutable {
    // A stop requested of the job is forwarded to the request's own cancel source, the one
    // fetch_cancel also triggers.
    std::stop_callback forward(stop, [cancel] { cancel->request_stop(); });
    auto result = http_transfer(std::move(request), options, cancel->get_token());
    post([state, rid, respond = std::move(respond), result = std::move(result)]() mutable {
      auto it = state->requests.find(rid);
      // A missing entry means the request was cancelled meanwhile, so even a finished transfer
      // answers with an error. A failed transfer erases its entry and passes its error text on.
      if (!result || it == state->requests.end()) {
        if (it != state->requests.end()) state->requests.erase(it);
        return respond(
            unexpected(result ? std::string("the request was cancelled") : result.error()));
      }
      // Setting answered lets read_body hand out the body, which stays here until it has been read
      // out.
      it->second.answered = true;
      it->second.body = std::move(result->body);
      respond(ordered_json{{"status", result->status},
                           {"statusText", result->status_text},
                           {"url", result->url},
                           {"headers", header_array(result->headers)},
                           {"rid", rid}});
    });
  });
}

CommandResult HttpService::read_body(const nlohmann::json& args) {
  ServiceArgs a("http", "fetch_read_body", args);
  auto rid = a.rid();
  if (!rid) return unexpected(rid.error());
  auto it = state_->requests.find(*rid);
  if (it == state_->requests.end() || !it->second.answered) {
    return unexpected(fmt::format("no response body for request {}", *rid));
  }
  auto& r = it->second;
  // A read at the end answers done and frees the entry. A 150 KiB body takes three data chunks of
  // 64, 64 and 22 KiB, and a fourth call ends it.
  if (r.offset >= r.body.size()) {
    state_->requests.erase(it);
    return ordered_json{{"data", ""}, {"done", true}};
  }
  auto n = std::min(kBodyChunk, r.body.size() - r.offset);
  // The chunk is base64 so binary bytes survive the JSON answer.
  auto chunk = base64_encode(std::string_view(r.body).substr(r.offset, n));
  r.offset += n;
  return ordered_json{{"data", chunk}, {"done", false}};
}

CommandResult HttpService::cancel(std::string_view operation, const nlohmann::json& args) {
  ServiceArgs a("http", operation, args);
  auto rid = a.rid();
  if (!rid) return unexpected(rid.error());
  // Cancelling what is already gone is not an error.
  if (auto it = state_->requests.find(*rid); it != state_->requests.end()) {
    it->second.cancel->request_stop();
    state_->requests.erase(it);
  }
  return ordered_json(nullptr);
}
}  // namespace orvi::shell::services
