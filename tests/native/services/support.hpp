#pragma once
// Shared pieces of the shell-service tests: temporary folders, the local test server, a test
// certificate authority, minisign key pairs made by the real tool, and a stand-in ServiceHost
// whose "main loop" is the test's own thread.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/command_result.hpp"
#include "shell/grant_table.hpp"
#include "shell/service.hpp"

namespace orvi::test {
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
// Runs a shell command; its exit status, with its output in `output` when given.
int run(const std::string& command, std::string* output = nullptr);
std::string shell_quote(const std::string& s);
std::string base64_of_file(const std::string& path);
// Starts a program (looked up in PATH) and returns the first line it prints (its port or
// address); `pid` receives its process id.
std::string spawn_and_read_line(std::vector<std::string> args, pid_t& pid);

// The HTTP scope of the committed grant table, with Discord's web host as this build has it
// (or as given).
std::vector<shell::UrlScope> configured_http_scope(const std::string& discord_web_host = "");

// tests/fixtures/services/test_server.py on 127.0.0.1; routes and request log in its own folder.
class TestServer {
 public:
  struct Tls {
    std::string cert, key;
  };
  explicit TestServer(std::optional<Tls> tls = std::nullopt);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  int port() const { return port_; }
  std::string url(const std::string& path) const;  // http(s)://127.0.0.1:<port><path>
  void set_routes(const nlohmann::json& routes);
  std::vector<nlohmann::json> requests() const;  // everything the server received
  std::string dir() const { return dir_.path; }

 private:
  TempDir dir_;
  bool tls_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A certificate authority and one server certificate for the public names the tests map to
// local servers (Discord's web host, the update host), made with the openssl tool.
struct TestCa {
  TestCa();
  TempDir dir;
  std::string ca_file;
  TestServer::Tls server;
};
inline constexpr const char* kUpdateHost = "updates.orvi.test";
// libcurl's text for a server certificate it does not trust.
inline const std::string kUntrustedCertificate =
    "SSL peer certificate or SSH remote key was not OK";

// A minisign key pair made by `minisign -G`; signs with the real tool.
struct MinisignKey {
  MinisignKey();
  TempDir dir;
  std::string public_key_base64() const;  // base64 of the .pub file, as the updater takes it
  // base64 of the .sig file for `file`; legacy = the old non-prehashed format.
  std::string sign(const std::string& file, bool legacy = false,
                   const std::string& trusted_comment = "timestamp:1 file:update") const;
};

// The shell side of a service in a test: `post` queues onto this thread; `run_until` runs
// the queue until the condition holds (bounded so that a broken service fails, not hangs).
class FakeHost {
 public:
  shell::ServiceHost host();
  bool run_until(const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(60));
  std::vector<std::pair<std::string, nlohmann::json>> events;
  int released = 0;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

struct Answer {
  bool handled = false;
  int answers = 0;
  std::optional<CommandResult> result;
  const nlohmann::ordered_json& value() const;  // fails the test when rejected
  std::string error() const;                    // fails the test when resolved
};
// Calls one operation and runs the host until it has answered.
Answer call(shell::Service& service, FakeHost& host, std::string_view operation,
            const nlohmann::json& args = nlohmann::json::object());
}  // namespace orvi::test
