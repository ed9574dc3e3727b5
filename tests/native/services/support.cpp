/*
 * Implements the shared test helpers: temporary folders removed with their contents, running and
 * quoting shell commands, and spawning a program to read the first line it prints. It also drives
 * the python test server through its routes file and reads its request log, and makes a
 * certificate authority and minisign keys with the real tools. FakeHost runs posted work on
 * whichever thread calls run_until; call links a service to it by invoking one operation and then
 * draining the queue until the callback has answered.
 */
#include "support.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvi/build_settings.hpp"
#include "shell/config_data.hpp"
#include "shell/services/base64.hpp"

extern char** environ;

namespace orvi::test {
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvi-services-XXXXXX").string();
  // mkdtemp fills in the XXXXXX inside the buffer it is given, so pattern then holds the created
  // path; the process aborts, since no test can go on without the folder.
  if (!::mkdtemp(pattern.data())) std::abort();
  path = pattern;
}
TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path, ec);
}

std::vector<shell::UrlScope> configured_http_scope(const std::string& discord_web_host) {
  // An empty argument means the host this build was configured with.
  const std::string host = discord_web_host.empty() ? build::kDiscordWebHost : discord_web_host;
  // Parses the grants JSON that is built into the program, with its web-host variable filled in,
  // and keeps only its HTTP URL scopes.
  return shell::GrantTable::from_json(nlohmann::json::parse(shell::config_data::kGrantsJson),
                                      {{"discordWebHost", host}})
      .http_scope();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

int run(const std::string& command, std::string* output) {
  // Standard error is merged into the captured output by appending 2>&1 to the command.
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = ::pclose(p);
  if (output) *output = out;
  // Returns -1 when popen failed or the command did not exit normally, for example when a signal
  // killed it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  // Each embedded ' becomes '\'' (close the quote, an escaped quote, reopen it); for example it's
  // turns into 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string base64_of_file(const std::string& path) {
  return shell::services::base64_encode(read_file(path));
}

std::string spawn_and_read_line(std::vector<std::string> args, pid_t& pid) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to the pipe's write end, and the child closes its copy of the
  // read end.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // posix_spawnp looks argv[0] up in PATH; a spawn failure aborts the test process.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  return line;
}

TestServer::TestServer(std::optional<Tls> tls) : tls_(tls.has_value()) {
  std::vector<std::string> args{"python3",  ORVI_TEST_SERVER_SCRIPT,
                                "--routes", dir_.file("routes.json"),
                                "--log",    dir_.file("requests.log")};
  if (tls) args.insert(args.end(), {"--cert", tls->cert, "--key", tls->key});
  // atoi gives 0 for text that is not a number, and that is reported below as a server that did
  // not start; the object still exists with port 0.
  port_ = std::atoi(spawn_and_read_line(std::move(args), pid_).c_str());
  if (port_ <= 0) ADD_FAILURE() << "the test server did not start";
}

TestServer::~TestServer() {
  // Only a server that was spawned (pid above 0) is stopped and reaped.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string TestServer::url(const std::string& path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

void TestServer::set_routes(const nlohmann::json& routes) {
  // Written whole and renamed, so the server never reads half a file.
  write_file(dir_.file("routes.tmp"), routes.dump());
  // rename replaces routes.json in one step because both names are in the same folder.
  std::filesystem::rename(dir_.file("routes.tmp"), dir_.file("routes.json"));
}

std::vector<nlohmann::json> TestServer::requests() const {
  std::vector<nlohmann::json> out;
  std::istringstream in(read_file(dir_.file("requests.log")));
  // The log holds one JSON object per line; a missing log reads as empty and gives no requests.
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

TestCa::TestCa() {
  ca_file = dir.file("ca.pem");
  server = {dir.file("server.pem"), dir.file("server.key")};
  write_file(dir.file("ext.cnf"), std::string("subjectAltName=DNS:discord.com,DNS:") + kUpdateHost +
                                      ",DNS:localhost,IP:127.0.0.1\n");
  const std::string d = shell_quote(dir.path);
  const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  std::string out;
  // cd into the folder first so the relative key, certificate and serial files all land there. It
  // makes a self-signed CA certificate, then a server key and request, then signs the request with
  // the CA and the extension file.
  int rc =
      run("cd " + d + " && openssl req -x509 " + ec +
              " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Orvi Test CA'"
              " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign &&"
              " openssl req " +
              ec +
              " -keyout server.key -out server.csr -subj /CN=localhost &&"
              " openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
              " -out server.pem -days 2 -extfile ext.cnf",
          &out);
  if (rc != 0) ADD_FAILURE() << "openssl failed: " << out;
}

MinisignKey::MinisignKey() {
  std::string out;
  // Standard input is /dev/null, so the tool cannot block waiting on a prompt; -f overwrites an
  // existing key pair.
  if (run("minisign -G -W -f -p " + shell_quote(dir.file("key.pub")) + " -s " +
              shell_quote(dir.file("key.sec")) + " </dev/null",
          &out) != 0) {
    ADD_FAILURE() << "minisign -G failed: " << out;
  }
}

std::string MinisignKey::public_key_base64() const {
  return base64_of_file(dir.file("key.pub"));
}

std::string MinisignKey::sign(const std::string& file, bool legacy,
                              const std::string& trusted_comment) const {
  std::string sig = file + ".minisig";
  std::string out;
  // -l selects the legacy format, -x sets the signature path (file plus ".minisig") and -t the
  // trusted comment; the base64 of that signature file is returned.
  if (run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " +
              shell_quote(dir.file("key.sec")) + " -m " + shell_quote(file) + " -x " +
              shell_quote(sig) + " -t " + shell_quote(trusted_comment) + " </dev/null",
          &out) != 0) {
    ADD_FAILURE() << "minisign -S failed: " << out;
  }
  return base64_of_file(sig);
}

shell::ServiceHost FakeHost::host() {
  shell::ServiceHost h;
  // post may be called from any thread; it queues under the mutex and wakes run_until.
  h.post = [this](std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    cv_.notify_all();
  };
  h.emit = [this](std::string_view name, nlohmann::json payload) {
    events.emplace_back(name, std::move(payload));
  };
  h.request_exit = [](int) {};
  // Counts releases instead of freeing anything, so tests can check how many times the hook ran.
  h.release_before_exec = [this] { ++released; };
  return h;
}

bool FakeHost::run_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    std::unique_lock lock(mutex_);
    // When the deadline passes with an empty queue, the result is whatever done() says at that
    // moment.
    if (!cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return done();
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // The lock is released before the work runs, so the work can post more work without
    // deadlocking.
    lock.unlock();
    work();
  }
  return true;
}

const nlohmann::ordered_json& Answer::value() const {
  // A static empty value, so the returned reference stays valid even when the test fails.
  static const nlohmann::ordered_json none;
  if (!result) {
    ADD_FAILURE() << "no answer";
    return none;
  }
  if (!*result) {
    ADD_FAILURE() << "rejected: " << result->error();
    return none;
  }
  return **result;
}

std::string Answer::error() const {
  // The comma operator records the failure and then returns the empty text.
  if (!result) return (ADD_FAILURE() << "no answer", "");
  if (*result) return (ADD_FAILURE() << "resolved: " << result->value().dump(), "");
  return result->error();
}

Answer call(shell::Service& service, FakeHost& host, std::string_view operation,
            const nlohmann::json& args) {
  Answer a;
  // answers counts how many times the callback ran; result keeps the last answer.
  a.handled = service.handle(operation, args, [&a](CommandResult r) {
    ++a.answers;
    a.result = std::move(r);
  });
  // An operation the service did not handle returns at once, without running the queue.
  if (a.handled) host.run_until([&] { return a.answers > 0; });
  return a;
}
}  // namespace orvi::test
