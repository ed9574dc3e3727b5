// The services configured from the application's own built configuration: the grant table's
// URL scope and the updater settings.
#include <gtest/gtest.h>

#include "orvi/build_settings.hpp"
#include "shell/app_context.hpp"
#include "shell/services/http_service.hpp"
#include "shell/services/updater_service.hpp"
#include "support.hpp"

namespace orvi::shell::services {
namespace {
using test::call;

TEST(configured_services, http_takes_the_grant_tables_scope) {
  test::FakeHost host;
  ServiceHost h = host.host();
  // With an empty scope, every URL is refused, even a loopback one, until start supplies the
  // configured scope.
  HttpService s(h, {});  // nothing allowed until started
  EXPECT_EQ(call(s, host, "fetch", {{"url", "http://127.0.0.1:1/"}}).error(),
            "URL not allowed by the HTTP scope: http://127.0.0.1:1/");
  AppContext context = build_app_context({});
  // build_app_context with no arguments yields the build's defaults, and start takes the HTTP
  // scope from it.
  ASSERT_TRUE(s.start(h, context));
  const std::string web = build::kDiscordWebHost;
  for (const std::string& url :
       {"https://" + web + "/api/v10/applications/1/rpc", std::string("http://localhost:1420/"),
        std::string("http://127.0.0.1:9/x"), std::string("http://[::1]:8080/")}) {
    // An allowed fetch only registers the request and answers with its numeric id. Nothing is
    // sent, so ports with no server still pass.
    EXPECT_TRUE(call(s, host, "fetch", {{"url", url}}).value().is_number()) << url;
  }
  // Each URL differs from an allowed one in one respect: a web-host path outside /api, the update
  // server, the CDN host, or a non-default port on the web host.
  for (const std::string& url :
       {"https://" + web + "/app", std::string(build::kServerUrl) + "/updates/latest.json",
        "https://" + std::string(build::kDiscordCdnHost) + "/api/x",
        "https://" + web + ":444/api/x"}) {
    EXPECT_EQ(call(s, host, "fetch", {{"url", url}}).error(),
              "URL not allowed by the HTTP scope: " + url);
  }
}

TEST(configured_services, updater_takes_the_configured_endpoint_key_and_version) {
  test::FakeHost host;
  ServiceHost h = host.host();
  // These constructor settings must be replaced by the context's at start. If they stayed in
  // force, the key check below would pass.
  UpdaterConfig tests_own{"https://elsewhere.test/x", "key", "9.9.9", "linux-x86_64", "", {}};
  UpdaterService s(h, tests_own);
  AppContext context = build_app_context({});
  // The context still holds its default endpoint here, so the key error shows that an empty key is
  // refused first.
  context.updater.pubkey = "";  // the build's default: no key
  ASSERT_TRUE(s.start(h, context));
  EXPECT_EQ(call(s, host, "check").error(), "no updater public key is configured");

  context.updater.endpoints.clear();
  context.updater.pubkey = "k";
  // A second start replaces the earlier settings. The key is now present and the endpoint list is
  // empty, so the endpoint check is the one that fails.
  ASSERT_TRUE(s.start(h, context));
  EXPECT_EQ(call(s, host, "check").error(), "no update endpoint is configured");
  // The build's default is a single endpoint, latest.json under the server URL.
  EXPECT_EQ(build_app_context({}).updater.endpoints,
            std::vector<std::string>{std::string(build::kServerUrl) + "/updates/latest.json"});
}
}  // namespace
}  // namespace orvi::shell::services
