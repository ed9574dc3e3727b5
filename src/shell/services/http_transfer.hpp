#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/expected.hpp"
#include "common/latin1.hpp"

namespace orvi::shell::services {
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HeaderList headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects
  HeaderList headers;
  std::string body;
};

// Where a transfer may go. Only tests fill in `ca_file` (their own certificate authority) and
// `connect_to` (libcurl "HOST:PORT:CONNECT-HOST:CONNECT-PORT" entries mapping a public name to
// a local server); production leaves both empty.
struct TransportOverrides {
  std::string ca_file;
  std::vector<std::string> connect_to;
};

struct TransferOptions {
  // Checks (and normalises) the first URL and every redirect target before it is requested.
  std::function<expected<std::string, std::string>(std::string_view)> check_url;
  int max_redirects = 10;
  std::uint64_t max_body = 64u << 20;
  const char* protocols = "http,https";
  long connect_timeout_s = 30;
  // Called once before the first body byte (or at the end for an empty body) with the
  // announced length, then for each received chunk.
  std::function<void(std::optional<std::uint64_t>)> on_start;
  std::function<void(std::size_t)> on_chunk;
  TransportOverrides overrides;
};

// Runs the request, following redirects itself (each hop checked) on the calling thread.
// A stop request aborts it. Errors are texts.
expected<HttpResponse, std::string> http_transfer(HttpRequest request,
                                                  const TransferOptions& options,
                                                  std::stop_token stop = {});
}  // namespace orvi::shell::services
