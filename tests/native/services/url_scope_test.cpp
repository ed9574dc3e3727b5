/*
 * Tests check_url_scope against a scope configured for one host, and tests check_https_only. Each
 * allowed case pairs an input URL with the exact string the function returns. These pairs show
 * that it drops the fragment and resolves dot segments before the check. Each refused case must
 * fail with one of two exact messages: the scope refusal or the invalid-URL one. check_https_only
 * is checked separately, once for a passing HTTPS URL and then for refusals of other schemes and
 * of user info.
 */
#include "shell/services/url_scope.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace orvi::shell::services {
namespace {
// Built once at namespace scope and shared, const, by every test below; the helper comes from the
// test support header.
const auto kScope = test::configured_http_scope("discord.com");

// Allowed means HTTPS to the configured host on its default port under a path that starts with
// "/api/", or plain HTTP to a loopback name or address, with or without a port.
TEST(url_scope, allows_discord_api_over_https_and_the_local_machine_over_http) {
  struct Case {
    // url is the input and sent is the string expected back; they differ only where a fragment is
    // dropped or a dot segment is resolved.
    const char *url, *sent;
  } cases[] = {
      {"https://discord.com/api/v10/applications/1/rpc",
       "https://discord.com/api/v10/applications/1/rpc"},
      {"https://discord.com:443/api/x", "https://discord.com:443/api/x"},
      {"https://discord.com/api/x?with_counts=true#frag",
       "https://discord.com/api/x?with_counts=true"},
      {"https://discord.com/x/../api/y", "https://discord.com/api/y"},  // resolved before the check
      {"http://localhost:1420/", "http://localhost:1420/"},
      {"http://127.0.0.1:8080/any/path", "http://127.0.0.1:8080/any/path"},
      {"http://[::1]:9/", "http://[::1]:9/"},
      {"http://127.0.0.1/", "http://127.0.0.1/"},
  };
  for (const auto& c : cases) {
    auto r = check_url_scope(c.url, kScope);
    // ASSERT ends the test at the first refused case, so *r on the next line is never read from an
    // error result.
    ASSERT_TRUE(r) << c.url << ": " << r.error();
    EXPECT_EQ(*r, c.sent) << c.url;
  }
}

// Every entry must be refused. The check accepts either message because some inputs fail to parse
// while others parse but fall outside the scope, and the test does not pin which.
TEST(url_scope, refuses_bypass_attempts) {
  for (const char* url : {
           "https://discord.com@evil.example/api/",  // user info: the host is evil.example
           "https://user:pw@discord.com/api/x",      // credentials in the URL
           "https://evil.example/api/x",
           "https://discord.com.evil.example/api/x",  // look-alikes
           "https://evildiscord.com/api/x",
           "https://cdn.discordapp.com/api/x",
           "https://orvi.app/updates/latest.json",  // the maker's server is not in scope
           "https://DISCORD.COM/api/x",             // upper case
           "https://discord.com./api/x",            // trailing dot
           "https://discord.com/API/x",
           "https://discord.com/app",  // a Discord page outside "/api/"
           "https://discord.com/api",
           "https://discord.com/api/../oauth2/authorize",
           "https://discord.com/api/%2e%2e/oauth2",  // encoded dot-dot
           "https://discord.com/api/%2E%2E/oauth2",
           "https://discord.com/api/.%2e/oauth2",
           "https://discord.com/api%2F..%2Foauth2",  // encoded slash
           "https://discord.com/api/..%5Coauth2",    // encoded backslash
           "https://discord.com/api/x%00y",          // a NUL after decoding
           "https://discord.com:8443/api/x",         // non-default port
           "https://discord.com:80/api/x",
           "http://discord.com/api/x",  // plain HTTP off the local machine
           "http://localhost.evil.example/",
           "http://127.0.0.1.evil.example/",
           "http://localhost./",
           "http://evil@localhost/",
           "https://localhost/api/x",  // HTTPS is only for Discord
           "ftp://127.0.0.1/",
           "file:///etc/passwd",
           "ws://localhost:1420/",
           "gopher://127.0.0.1:6379/_x",
           "javascript:alert(1)",
       }) {
    auto r = check_url_scope(url, kScope);
    // value_or("") keeps the message printable either way; when r wrongly holds a URL, it shows
    // what would have been sent.
    EXPECT_FALSE(r) << url << " was allowed as " << r.value_or("");
    if (!r) {
      // error() is read only when r holds an error.
      EXPECT_TRUE(r.error() == std::string("URL not allowed by the HTTP scope: ") + url ||
                  r.error() == std::string("invalid URL: ") + url)
          << r.error();
    }
  }
}

// Text that cannot be parsed as a URL must give the invalid-URL message, never the scope one: an
// empty string, a missing scheme, a scheme with no host, or a space in the host.
TEST(url_scope, says_when_the_text_is_no_url) {
  for (const char* url : {"", "discord.com/api/x", "https://", "https://disc ord.com/api/"}) {
    auto r = check_url_scope(url, kScope);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), std::string("invalid URL: ") + url);
  }
}

// check_https_only accepts a host the scope would refuse. Any scheme other than https, and any
// user info, gives the same message with the URL appended.
TEST(url_scope, https_only_refuses_other_schemes_and_user_info) {
  EXPECT_EQ(*check_https_only("https://updates.orvi.test/latest.json"),
            "https://updates.orvi.test/latest.json");
  for (const char* url : {"http://updates.orvi.test/latest.json", "https://a:b@updates.orvi.test/",
                          "file:///tmp/update"}) {
    EXPECT_EQ(check_https_only(url).error(), std::string("only HTTPS URLs are allowed: ") + url);
  }
}
}  // namespace
}  // namespace orvi::shell::services
