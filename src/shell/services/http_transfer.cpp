/*
 * Performs one HTTP request with libcurl, following redirects by hand so that each new URL passes
 * options.check_url before it is fetched. http_transfer checks the first URL and then loops over
 * perform_hop. perform_hop resets the reused easy handle, sets its options and collects headers
 * and body into the hop's response through on_header and on_body; on_progress turns a stop request
 * into an abort. Hop carries the per-hop state these callbacks share, and announce_start reports
 * the body length once through on_start.
 */
#include "shell/services/http_transfer.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>

namespace orvi::shell::services {
namespace {
struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void global_init() {
  // A function-local static is initialised once and thread-safely, so curl_global_init runs once
  // however many workers transfer.
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Per-hop state reached by the curl callbacks through their user pointer. started makes on_start
// fire at most once, and too_large tells a size abort apart from a cancel.
struct Hop {
  const TransferOptions* options;
  std::stop_token stop;
  HttpResponse* response;
  CURL* easy;
  bool started = false;
  bool too_large = false;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  std::string_view line(data, size * count);
  // Header bytes are not guaranteed UTF-8: they are read as Latin-1, as browsers do.
  if (line.starts_with("HTTP/")) {
    // A new response begins (an interim 100 Continue came before): keep only the last one.
    hop.response->headers.clear();
    auto first = line.find(' ');
    // For "HTTP/1.1 404 Not Found" the text after the second space, "Not Found", becomes the
    // status text. A line with only one space leaves it empty.
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    hop.response->status_text =
        second == std::string_view::npos ? "" : latin1_to_utf8(trim(line.substr(second + 1)));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    // Lines without a colon, such as the blank line that ends the headers, are skipped. Both sides
    // are trimmed of blanks and of the line break.
    hop.response->headers.emplace_back(latin1_to_utf8(trim(line.substr(0, colon))),
                                       latin1_to_utf8(trim(line.substr(colon + 1))));
  }
  // Returning the full length tells curl the header was taken.
  return size * count;
}

void announce_start(Hop& hop) {
  if (hop.started) return;
  hop.started = true;
  if (!hop.options->on_start) return;
  curl_off_t length = -1;
  // The length is -1 when the server gave none, and is passed on as nullopt.
  curl_easy_getinfo(hop.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  hop.options->on_start(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<Hop*>(user);
  size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(hop.easy, CURLINFO_RESPONSE_CODE, &status);
  if (is_redirect(status)) return n;  // a redirect's own body is nobody's business
  // Going over max_body by even one byte stops the transfer, with too_large set so perform_hop
  // reports the size rather than a curl error.
  if (hop.response->body.size() + n > hop.options->max_body) {
    hop.too_large = true;
    return 0;  // aborts the transfer
  }
  announce_start(hop);
  hop.response->body.append(data, n);
  if (hop.options->on_chunk) hop.options->on_chunk(n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which perform_hop
  // reports as a cancel.
  return static_cast<Hop*>(user)->stop.stop_requested() ? 1 : 0;
}

// One request without following redirects.
expected<void, std::string> perform_hop(CURL* easy, const HttpRequest& request, Hop& hop) {
  const auto& o = *hop.options;
  // The handle is reused across hops, so a reset clears everything the previous hop set, including
  // its header list.
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, o.protocols);
  // curl must not follow redirects itself, so that the loop in http_transfer can scope-check each
  // target.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, o.connect_timeout_s);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &hop);
  if (!o.overrides.ca_file.empty())
    curl_easy_setopt(easy, CURLOPT_CAINFO, o.overrides.ca_file.c_str());
  std::unique_ptr<curl_slist, ListDeleter> connect_to;
  for (const auto& entry : o.overrides.connect_to) {
    // Each append takes the list out of the unique_ptr and puts the grown list back.
    connect_to.reset(curl_slist_append(connect_to.release(), entry.c_str()));
  }
  if (connect_to) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to.get());

  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
  }
  // GET without a body, HEAD, and POST with a body are what curl sends by itself with these
  // options. Any other method, or GET with a body, needs CUSTOMREQUEST.
  bool plain = (request.method == "GET" && !request.body) || request.method == "HEAD" ||
               (request.method == "POST" && request.body);
  if (!plain) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    auto line = value.empty() ? name + ";" : name + ": " + value;  // "X;" sends an empty value
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

  auto code = curl_easy_perform(easy);
  // too_large is checked before the curl code, since a body abort from on_body also ends
  // curl_easy_perform with an error.
  if (hop.too_large) return unexpected(std::string("the response body is too large"));
  if (code == CURLE_ABORTED_BY_CALLBACK)
    return unexpected(std::string("the request was cancelled"));
  if (code != CURLE_OK) {
    return unexpected(
        fmt::format("request to {} failed: {}", request.url, curl_easy_strerror(code)));
  }
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &hop.response->status);
  return {};
}
}  // namespace

expected<HttpResponse, std::string> http_transfer(HttpRequest request,
                                                  const TransferOptions& options,
                                                  std::stop_token stop) {
  global_init();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return unexpected(std::string("could not start an HTTP transfer"));
  auto checked = options.check_url(request.url);
  if (!checked) return unexpected(checked.error());
  request.url = *checked;
  // hops counts the redirects followed. With max_redirects at 2, two redirects are followed and a
  // third redirect response ends in an error.
  for (int hops = 0;; ++hops) {
    HttpResponse response;
    Hop hop{&options, stop, &response, easy.get()};
    if (auto done = perform_hop(easy.get(), request, hop); !done) return unexpected(done.error());
    // The URL reported is the last one fetched, after any redirects.
    response.url = request.url;
    char* location = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location);
    // A redirect status without a Location header is returned as the final response.
    if (!is_redirect(response.status) || location == nullptr) {
      // A response whose body never reached on_body, such as an empty one, announces its start
      // here instead.
      announce_start(hop);
      return response;
    }
    if (hops == options.max_redirects) {
      return unexpected(fmt::format("too many redirects (more than {})", options.max_redirects));
    }
    auto next = options.check_url(location);
    if (!next) return unexpected(next.error());
    request.url = *next;
    // As browsers do: 303 always, and 301/302 after a POST, continue as a GET without a body.
    if (response.status == 303 ||
        ((response.status == 301 || response.status == 302) && request.method == "POST")) {
      // A HEAD stays HEAD even after a 303.
      if (request.method != "HEAD") request.method = "GET";
      request.body.reset();
    }
  }
}
}  // namespace orvi::shell::services
