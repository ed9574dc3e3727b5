// The page's fetch through the "http" service, against local servers: plain HTTP for the
// local machine, and a TLS server with a test certificate authority standing in for Discord's
// web host (mapped with libcurl's connect-to, a test-only transport override).
#include "shell/services/http_service.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "orvi/build_settings.hpp"
#include "shell/services/base64.hpp"
#include "support.hpp"

namespace orvi::shell::services {
namespace {
using nlohmann::json;
using test::call;

// One test certificate authority is shared by the whole suite. Each test gets a fresh fake host, a
// plain HTTP server and a TLS server that presents the authority's server certificate.
class HttpServiceTest : public ::testing::Test {
 protected:
  // SetUpTestSuite runs before any fixture is constructed, so ca is set by the time the
  // constructor reads ca->server. TearDownTestSuite deletes it after the last test.
  static void SetUpTestSuite() { ca = new test::TestCa(); }
  static void TearDownTestSuite() { delete ca; }

  HttpServiceTest() : tls(test::TestServer::Tls{ca->server}) {}

  // Every name on port 443 and 80 goes to the TLS server, so anything the service wrongly
  // let through would show up in its request log.
  HttpService service_for_tls() {
    // ca_file makes the service trust the test certificate. Each connect-to entry leaves the host
    // empty, so any host name on port 443 or 80 is connected to the local TLS port instead.
    TransportOverrides o{ca->ca_file,
                         {":443:127.0.0.1:" + std::to_string(tls.port()),
                          ":80:127.0.0.1:" + std::to_string(tls.port())}};
    // Uses the same configured scope as the application, so scope decisions match production.
    return HttpService(host.host(), test::configured_http_scope(), o);
  }
  std::string discord(const std::string& path) {
    return std::string("https://") + build::kDiscordWebHost + path;
  }

  // fetch + fetch_send; the answer of the send.
  test::Answer fetch_and_send(HttpService& s, json args) {
    // fetch only validates the arguments and returns a request id. fetch_send performs the request
    // and answers with the response head.
    auto rid = call(s, host, "fetch", args);
    // A failed fetch, with no answer or an error answer, is returned unchanged, so the caller sees
    // the scope or argument error instead of a send.
    if (!rid.result || !*rid.result) return rid;
    return call(s, host, "fetch_send", {{"rid", rid.value()}});
  }
  std::string read_whole_body(HttpService& s, std::uint64_t rid, int* calls = nullptr) {
    std::string body;
    // Calls fetch_read_body until a chunk reports done, appending each chunk's base64-decoded
    // data. n counts the calls, including the final one.
    for (int n = 1;; ++n) {
      auto chunk = call(s, host, "fetch_read_body", {{"rid", rid}}).value();
      body += *base64_decode(chunk["data"].get<std::string>());
      if (chunk["done"].get<bool>()) {
        if (calls) *calls = n;
        return body;
      }
    }
  }

  static test::TestCa* ca;
  test::FakeHost host;  // before the servers and services: their work posts into it
  test::TestServer plain;
  test::TestServer tls;
};
// Stays null until SetUpTestSuite creates the authority.
test::TestCa* HttpServiceTest::ca = nullptr;

// The /echo route answers with JSON that describes the request it received: method, path with
// query, base64 body and headers.
TEST_F(HttpServiceTest, fetches_from_the_local_machine_with_method_headers_and_body) {
  HttpService s(host.host(), test::configured_http_scope());
  auto sent =
      fetch_and_send(s, {{"method", "POST"},
                         {"url", plain.url("/echo?x=1")},
                         {"headers", json::array({json::array({"X-Probe", "42"}),
                                                  json::array({"Content-Type", "text/plain"})})},
                         {"body", base64_encode("hello body")}});
  const auto& head = sent.value();
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(head["statusText"], "OK");
  EXPECT_EQ(head["url"], plain.url("/echo?x=1"));
  // Response headers arrive as [name, value] pairs. The echo route's own JSON Content-Type must be
  // among them.
  EXPECT_NE(std::find(head["headers"].begin(), head["headers"].end(),
                      nlohmann::ordered_json::array({"Content-Type", "application/json"})),
            head["headers"].end());
  // The head carries the rid used to read the body.
  auto echoed = json::parse(read_whole_body(s, head["rid"]));
  EXPECT_EQ(echoed["method"], "POST");
  EXPECT_EQ(echoed["path"], "/echo?x=1");
  EXPECT_EQ(*base64_decode(echoed["body"].get<std::string>()), "hello body");
  // The request header must reach the server unchanged.
  EXPECT_NE(
      std::find(echoed["headers"].begin(), echoed["headers"].end(), json::array({"X-Probe", "42"})),
      echoed["headers"].end());
}

TEST_F(HttpServiceTest, reads_a_large_body_in_chunks_then_done) {
  std::string big;
  // A repeating alphabet makes a chunk that is out of order or duplicated visible in the
  // comparison.
  for (int i = 0; i < 200000; ++i) big += static_cast<char>('a' + i % 26);
  test::write_file(plain.dir() + "/big", big);
  // body_file makes the server answer with that file's contents.
  plain.set_routes({{"/big", {{"body_file", plain.dir() + "/big"}}}});
  HttpService s(host.host(), test::configured_http_scope());
  auto head = fetch_and_send(s, {{"url", plain.url("/big")}}).value();
  int calls = 0;
  EXPECT_EQ(read_whole_body(s, head["rid"], &calls), big);
  // 200,000 bytes is three full chunks of 65,536 (196,608 bytes) plus 3,392 bytes in the fourth. A
  // fifth, empty chunk carries done.
  EXPECT_EQ(calls, 4 + 1);  // 200,000 bytes in 64 KiB chunks, then the empty final one
  // The body is gone after it was read to the end.
  EXPECT_EQ(call(s, host, "fetch_read_body", {{"rid", head["rid"]}}).error(),
            fmt::format("no response body for request {}", head["rid"].get<int>()));
}

// The 301 points to a relative location, which is resolved against the Discord web host. Both hops
// lie inside the scope.
TEST_F(HttpServiceTest, fetches_discord_api_over_tls_and_follows_redirects_within_scope) {
  tls.set_routes(
      {{"/api/v10/old", {{"status", 301}, {"location", "/api/v10/applications/1/rpc"}}},
       {"/api/v10/applications/1/rpc", {{"status", 200}, {"body", "{\"name\":\"Orvi\"}"}}}});
  auto s = service_for_tls();
  auto head = fetch_and_send(s, {{"url", discord("/api/v10/old")}}).value();
  EXPECT_EQ(head["status"], 200);
  // url reports the final URL after the redirect, not the one requested.
  EXPECT_EQ(head["url"], discord("/api/v10/applications/1/rpc"));
  EXPECT_EQ(read_whole_body(s, head["rid"]), "{\"name\":\"Orvi\"}");
  auto got = tls.requests();
  ASSERT_EQ(got.size(), 2u);
  // The second request's Host still names the web host, so connect-to changed only the connection
  // target, not the request.
  EXPECT_EQ(got[1]["host"], build::kDiscordWebHost);
}

TEST_F(HttpServiceTest, refuses_urls_outside_the_scope_and_sends_nothing) {
  auto s = service_for_tls();
  // Each URL falls outside the scope in one way: text before '@' in the authority, another host,
  // an uppercase host, a trailing-dot host, percent-encoded dot segments, a non-API path, another
  // port, plain http, and the file scheme.
  for (const char* url :
       {"https://discord.com@evil.example/api/", "https://evil.example/api/x",
        "https://DISCORD.COM/api/x", "https://discord.com./api/x",
        "https://discord.com/api/%2e%2e/oauth2", "https://discord.com/app",
        "https://discord.com:8443/api/x", "http://discord.com/api/x", "file:///etc/passwd"}) {
    auto answer = call(s, host, "fetch", {{"url", url}});
    EXPECT_EQ(answer.error(), std::string("URL not allowed by the HTTP scope: ") + url);
  }
  // Every connection on ports 443 and 80 lands on the TLS server, so an empty log shows that no
  // request left the service.
  EXPECT_TRUE(tls.requests().empty());
}

TEST_F(HttpServiceTest, refuses_a_redirect_that_leaves_the_scope_before_following_it) {
  // /api/go redirects off the host. /api/up stays on the host but leaves the /api path.
  tls.set_routes({{"/api/go", {{"status", 302}, {"location", "https://evil.example/steal"}}},
                  {"/api/up", {{"status", 307}, {"location", "/oauth2/authorize"}}}});
  auto s = service_for_tls();
  EXPECT_EQ(fetch_and_send(s, {{"url", discord("/api/go")}}).error(),
            "URL not allowed by the HTTP scope: https://evil.example/steal");
  EXPECT_EQ(fetch_and_send(s, {{"url", discord("/api/up")}}).error(),
            "URL not allowed by the HTTP scope: https://discord.com/oauth2/authorize");
  auto got = tls.requests();
  // Each redirect target is checked against the scope before it is requested, so neither target
  // appears in the log.
  ASSERT_EQ(got.size(), 2u);  // the two allowed first hops only
  EXPECT_EQ(got[0]["path"], "/api/go");
  EXPECT_EQ(got[1]["path"], "/api/up");
}

// Twelve routes chain /r0 to /r12, each pointing at the next. The fetch must give up before
// reaching the end of the chain.
TEST_F(HttpServiceTest, stops_after_ten_redirects) {
  json routes;
  for (int i = 0; i < 12; ++i)
    routes["/r" + std::to_string(i)] = {{"status", 302},
                                        {"location", "/r" + std::to_string(i + 1)}};
  plain.set_routes(routes);
  HttpService s(host.host(), test::configured_http_scope());
  EXPECT_EQ(fetch_and_send(s, {{"url", plain.url("/r0")}}).error(),
            "too many redirects (more than 10)");
  // /r0 plus ten followed redirects (/r1 to /r10) makes 11 requests. /r10's redirect to /r11 would
  // be the eleventh, so it is refused unsent.
  EXPECT_EQ(plain.requests().size(), 11u);
}

// After a 303, the request continues with GET and drops the original body.
TEST_F(HttpServiceTest, a_303_continues_as_a_get_without_the_body) {
  plain.set_routes({{"/form", {{"status", 303}, {"location", "/echo"}}}});
  HttpService s(host.host(), test::configured_http_scope());
  auto head =
      fetch_and_send(
          s, {{"method", "POST"}, {"url", plain.url("/form")}, {"body", base64_encode("x=1")}})
          .value();
  auto echoed = json::parse(read_whole_body(s, head["rid"]));
  EXPECT_EQ(echoed["method"], "GET");
  // The echoed body is the empty string, so nothing was sent.
  EXPECT_EQ(echoed["body"], "");
}

TEST_F(HttpServiceTest, refuses_a_certificate_not_signed_by_a_trusted_authority) {
  // Without the test authority, the system's trust store applies and our server is unknown.
  HttpService s(host.host(), test::configured_http_scope(),
                TransportOverrides{"", {":443:127.0.0.1:" + std::to_string(tls.port())}});
  // The error names the requested URL and then the transport's certificate message.
  EXPECT_EQ(fetch_and_send(s, {{"url", discord("/api/x")}}).error(),
            "request to https://discord.com/api/x failed: " + test::kUntrustedCertificate);
  // The handshake fails, so no request reaches the server's log.
  EXPECT_TRUE(tls.requests().empty());
}

// Each error names the argument and the command in the form plugin:http|operation. Some cases
// carry a valid URL, to show that argument checks run before any network use.
TEST_F(HttpServiceTest, rejects_bad_arguments_and_unknown_requests) {
  HttpService s(host.host(), test::configured_http_scope());
  struct Case {
    const char* operation;
    json args;
    std::string error;
  } cases[] = {
      {"fetch", json::object(),
       "invalid args `url` for command `plugin:http|fetch`: missing field `url`"},
      {"fetch",
       {{"url", 5}},
       "invalid args `url` for command `plugin:http|fetch`: expected a string"},
      {"fetch",
       {{"url", plain.url("/")}, {"method", "GE T"}},
       "invalid args `method` for command `plugin:http|fetch`: invalid HTTP method"},
      {"fetch",
       {{"url", plain.url("/")},
        {"headers", json::array({json::array({"X-A", "1\r\nX-Injected: 1"})})}},
       "invalid args `headers` for command `plugin:http|fetch`: invalid header X-A"},
      {"fetch",
       {{"url", plain.url("/")}, {"headers", json::array({json::array({"Bad Name", "1"})})}},
       "invalid args `headers` for command `plugin:http|fetch`: invalid header Bad Name"},
      {"fetch",
       {{"url", plain.url("/")}, {"headers", json::array({"X-A"})}},
       "invalid args `headers` for command `plugin:http|fetch`: expected a list of [name, value] "
       "pairs"},
      {"fetch",
       {{"url", plain.url("/")}, {"body", "%%%"}},
       "invalid args `body` for command `plugin:http|fetch`: expected base64 text"},
      {"fetch_send", json::object(),
       "invalid args `rid` for command `plugin:http|fetch_send`: missing field `rid`"},
      {"fetch_send",
       {{"rid", "1"}},
       "invalid args `rid` for command `plugin:http|fetch_send`: expected a resource id"},
      {"fetch_send", {{"rid", 99}}, "unknown request 99"},
      {"fetch_read_body", {{"rid", 99}}, "no response body for request 99"},
  };
  // The dumped arguments identify the failing case.
  for (const auto& c : cases)
    EXPECT_EQ(call(s, host, c.operation, c.args).error(), c.error) << c.args.dump();
  // No case reached the server, including those with a valid local URL.
  EXPECT_TRUE(plain.requests().empty());
  // An unknown operation is not handled: handle returns false and must never call the callback.
  EXPECT_FALSE(
      s.handle("request", json::object(), [](CommandResult) { ADD_FAILURE() << "answered"; }));
}

TEST_F(HttpServiceTest, a_request_is_sent_once_and_cancel_rejects_a_send_under_way) {
  HttpService s(host.host(), test::configured_http_scope());
  auto rid = call(s, host, "fetch", {{"url", plain.url("/echo")}}).value();
  call(s, host, "fetch_send", {{"rid", rid}}).value();
  // After a completed send, a second send with the same rid is refused by name.
  EXPECT_EQ(call(s, host, "fetch_send", {{"rid", rid}}).error(),
            fmt::format("request {} was already sent", rid.get<int>()));

  // A listener that never accepts holds the send open until it is cancelled: the kernel
  // completes the connection into the backlog, so nothing has to run on the other side.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  // A zero-initialised address has port 0, so bind picks a free port. getsockname reads that port
  // back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A backlog of 4 leaves room for the single connection the fetch makes.
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  auto hung = call(s, host, "fetch",
                   {{"url", "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/"}})
                  .value();
  test::Answer send;
  // Called directly instead of through call, so the test can act while the send is still pending.
  s.handle("fetch_send", {{"rid", hung}}, [&](CommandResult r) {
    ++send.answers;
    send.result = std::move(r);
  });
  // Cancel answers null right away. The pending send is answered separately with the cancellation
  // error.
  EXPECT_EQ(call(s, host, "fetch_cancel", {{"rid", hung}}).value(), nullptr);
  // Runs work that the host has posted until the send's callback fires.
  host.run_until([&] { return send.answers > 0; });
  EXPECT_EQ(send.error(), "the request was cancelled");
  // The cancelled send answers exactly once.
  EXPECT_EQ(send.answers, 1);
  ::close(listener);
}
}  // namespace
}  // namespace orvi::shell::services
