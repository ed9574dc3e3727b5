// The updater against a local HTTPS server (test certificate authority), with update files
// signed at test time by the real minisign tool.
#include <fmt/format.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "shell/services/updater_service.hpp"
#include "support.hpp"

namespace orvi::shell::services {
namespace {
using nlohmann::json;
using test::call;

// The installed program's contents before any update; every failure case checks that they are
// unchanged.
const std::string kOld = "#!/bin/sh\necho old program\n";

// Expected error for a copy under a system folder.
std::string package_manager_text(const std::string& path) {
  return "updates come from the system's package manager: this copy (" + path +
         ") is installed for the whole system and cannot replace itself";
}

// Expected error for a copy this user cannot replace.
std::string not_writable_text(const std::string& path) {
  return "this copy (" + path +
         ") cannot update itself: this user may not replace it; ask whoever installed it to "
         "update it, or install a copy in a folder of your own";
}

// Runs `work` in a child process as a user without privileges (root, as in CI, may write
// anything its permission bits say it may not) and returns what it printed.
std::string as_unprivileged_user(const std::function<std::string()>& work) {
  int out[2];
  // The child writes its text to the pipe and exits; the parent reads until end of file, when the
  // child's write end closes, and then reaps the child.
  if (::pipe(out) != 0) return "no pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    std::string text;
    // Drops root only when running as root: first the supplementary groups, then the group id,
    // then the user id, because after setuid the process could no longer change its groups.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      text = "could not drop root";
    } else {
      text = work();
    }
    // _exit keeps the forked copy from running atexit handlers or static destructors that belong
    // to the parent.
    [[maybe_unused]] auto n = ::write(out[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buf[1024];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
}

// The CA and both key pairs are made once per suite, since making them runs openssl and minisign.
// Each test gets a fresh host, folder, installed program and HTTPS server that uses the CA's
// server certificate.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca = new test::TestCa();
    key = new test::MinisignKey();
    other_key = new test::MinisignKey();
  }
  static void TearDownTestSuite() {
    delete ca;
    delete key;
    delete other_key;
  }

  UpdaterTest() : server(test::TestServer::Tls{ca->server}) {
    installed = dir.file("orvi-zovezoda");
    test::write_file(installed, kOld);
    ::chmod(installed.c_str(), 0751);
    // Byte i is i*7 truncated to char; because 7 is odd, every 256 bytes cover every byte value.
    // 150000 bytes is enough for several progress events.
    for (int i = 0; i < 150000; ++i) update += static_cast<char>(i * 7);
    test::write_file(dir.file("update.bin"), update);
    // Signing also leaves update.bin.minisig beside the file, which the signature-corruption test
    // reads back.
    good_signature = key->sign(dir.file("update.bin"));
  }

  UpdaterConfig config() {
    return UpdaterConfig{base("/updates/latest.json"),
                         key->public_key_base64(),
                         "1.0.1",
                         "linux-x86_64",
                         installed,
                         TransportOverrides{ca->ca_file,
                                            {std::string(test::kUpdateHost) +
                                             ":443:127.0.0.1:" + std::to_string(server.port())}}};
  }
  static std::string base(const std::string& path) {
    return std::string("https://") + test::kUpdateHost + path;
  }

  // A manifest with a single linux-x86_64 entry pointing at the download route; passing notes as
  // null produces a manifest without notes.
  json manifest(const std::string& version, const std::string& signature,
                json notes = "Faster start.") {
    return {
        {"version", version},
        {"notes", notes},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", base("/download/orvi-zovezoda")}, {"signature", signature}}}}}};
  }
  // Serves a manifest and the update file (its body and length mode can be changed).
  void serve(const json& m, json file_route = nullptr) {
    // By default the download route serves update.bin whole, with its length.
    if (file_route.is_null()) file_route = {{"body_file", dir.file("update.bin")}};
    server.set_routes(
        {{"/updates/latest.json", {{"body", m.dump()}}}, {"/download/orvi-zovezoda", file_route}});
  }
  int downloads() {
    int n = 0;
    // Counts logged requests for the download path only.
    for (const auto& r : server.requests()) n += r["path"] == "/download/orvi-zovezoda";
    return n;
  }

  // check, then download_and_install of what it offered; the install's answer.
  test::Answer check_and_install(UpdaterService& s) {
    auto offer = call(s, host, "check");
    // When the check failed or offered nothing, its own answer is returned, so the caller's
    // value() or error() reports the check.
    if (!offer.result || !*offer.result || offer.value().is_null()) return offer;
    return call(s, host, "download_and_install",
                {{"rid", offer.value()["rid"]}, {"channel", "updater:download-1"}});
  }

  // Raw pointers, created in SetUpTestSuite and deleted in TearDownTestSuite, so they outlive
  // every test in the suite.
  static test::TestCa* ca;
  static test::MinisignKey* key;
  static test::MinisignKey* other_key;
  test::FakeHost host;
  test::TempDir dir;
  test::TestServer server;
  std::string installed, update, good_signature;
};
test::TestCa* UpdaterTest::ca = nullptr;
test::MinisignKey* UpdaterTest::key = nullptr;
test::MinisignKey* UpdaterTest::other_key = nullptr;

// The offer echoes its rid, and the install replaces the program while keeping mode 0751. The
// events on the given channel must be Started with the full length, then Progress chunks summing
// to the update's size, then Finished. A second install with the same rid must fail.
TEST_F(UpdaterTest, offers_a_newer_version_and_installs_it_with_events_in_order) {
  serve(manifest("1.2.0", good_signature));
  UpdaterService s(host.host(), config());
  auto offer = call(s, host, "check").value();
  EXPECT_EQ(offer, (nlohmann::ordered_json{{"rid", offer["rid"]},
                                           {"version", "1.2.0"},
                                           {"currentVersion", "1.0.1"},
                                           {"body", "Faster start."},
                                           {"date", "2026-12-01T10:00:00Z"}}));
  auto done = call(s, host, "download_and_install",
                   {{"rid", offer["rid"]}, {"channel", "updater:download-1"}});
  EXPECT_EQ(done.value(), nullptr);
  EXPECT_EQ(test::read_file(installed), update);
  struct stat st {};
  ::stat(installed.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0751u);  // the old program's mode carries over

  // At least Started, one Progress and Finished.
  ASSERT_GE(host.events.size(), 3u);
  std::uint64_t received = 0;
  for (std::size_t i = 0; i < host.events.size(); ++i) {
    const auto& [name, e] = host.events[i];
    EXPECT_EQ(name, "updater:download-1");
    if (i == 0) {
      EXPECT_EQ(e, (json{{"event", "Started"}, {"data", {{"contentLength", update.size()}}}}));
    } else if (i + 1 == host.events.size()) {
      EXPECT_EQ(e, (json{{"event", "Finished"}}));
    } else {
      EXPECT_EQ(e["event"], "Progress");
      received += e["data"]["chunkLength"].get<std::uint64_t>();
    }
  }
  EXPECT_EQ(received, update.size());
  // The offer is used up.
  EXPECT_EQ(
      call(s, host, "download_and_install", {{"rid", offer["rid"]}, {"channel", "c"}}).error(),
      fmt::format("unknown update {}", offer["rid"].get<int>()));
}

TEST_F(UpdaterTest, installs_a_download_of_unannounced_length_and_a_legacy_signature) {
  // Length "none" makes the server send no length, so Started reports a null contentLength; the
  // signature is in the legacy format and must still install.
  serve(manifest("1.0.2", key->sign(dir.file("update.bin"), true)),
        {{"body_file", dir.file("update.bin")}, {"length", "none"}});
  UpdaterService s(host.host(), config());
  EXPECT_EQ(check_and_install(s).value(), nullptr);
  EXPECT_EQ(test::read_file(installed), update);
  ASSERT_FALSE(host.events.empty());
  EXPECT_EQ(host.events.front().second,
            (json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
  EXPECT_GT(host.events.size(), 3u);  // several progress events for 150 kB
}

TEST_F(UpdaterTest, offers_nothing_for_the_same_or_an_older_version_or_204) {
  UpdaterService s(host.host(), config());
  // Equal, older, a pre-release of 1.0.1 (which ranks lower) and 1.0.1 with build metadata (which
  // ranks equal) must all offer nothing.
  for (const char* version : {"1.0.1", "1.0.0", "0.9.9", "1.0.1-rc.1", "1.0.1+rebuild"}) {
    serve(manifest(version, good_signature));
    EXPECT_EQ(call(s, host, "check").value(), nullptr) << version;
  }
  // A 204 answer with no manifest also means no update.
  server.set_routes({{"/updates/latest.json", {{"status", 204}}}});
  EXPECT_EQ(call(s, host, "check").value(), nullptr);
  // None of these checks led to a download request.
  EXPECT_EQ(downloads(), 0);
}

TEST_F(UpdaterTest, an_update_without_notes_has_a_null_body) {
  serve(manifest("1.1.0", good_signature, nullptr));
  UpdaterService s(host.host(), config());
  auto offer = call(s, host, "check").value();
  EXPECT_EQ(offer["body"], nullptr);
  EXPECT_EQ(offer["version"], "1.1.0");
}

TEST_F(UpdaterTest, only_a_good_signature_and_a_whole_download_install) {
  std::string tampered = update;
  // Flips one bit of byte 1000, so the file keeps its length but not its contents.
  tampered[1000] ^= 0x20;
  test::write_file(dir.file("tampered.bin"), tampered);
  auto corrupt = test::read_file(dir.file("update.bin.minisig"));
  auto& letter = corrupt[corrupt.find('\n') + 60];  // within the signature bytes of its line
  // Swapping between 'A' and 'B' keeps the text valid base64, so the failure comes from
  // verification and not from decoding.
  letter = letter == 'A' ? 'B' : 'A';
  test::write_file(dir.file("corrupt.sig"), corrupt);
  struct Case {
    const char* what;
    std::string signature;
    json file_route;
    std::string error;
  } cases[] = {
      {"tampered file",
       good_signature,
       {{"body_file", dir.file("tampered.bin")}},
       "the update was not installed: the signature does not match the file"},
      {"another key", other_key->sign(dir.file("update.bin")), nullptr,
       "the update was not installed: the signature was made with another key"},
      {"corrupt signature", test::base64_of_file(dir.file("corrupt.sig")), nullptr,
       "the update was not installed: the signature does not match the file"},
      {"signature not base64", "not base64!", nullptr,
       "the update's signature is not valid: the signature is not valid base64"},
      {"truncated download",
       good_signature,
       {{"body_file", dir.file("update.bin")}, {"length", 300000}},
       ""},
      {"HTTP error",
       good_signature,
       {{"status", 404}, {"body", "gone"}},
       "update download failed: the server answered 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case serves its own signature and file route to a new service, against the same
    // installed program.
    serve(manifest("1.2.0", c.signature), c.file_route);
    UpdaterService s(host.host(), config());
    auto error = check_and_install(s).error();
    if (c.error.empty()) {
      EXPECT_TRUE(error.starts_with("update download failed: request to " +
                                    base("/download/orvi-zovezoda") + " failed: "))
          << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(test::read_file(installed), kOld);
  }
  // Nothing but the program was ever written in its folder (no temporary file left behind).
  std::string listing;
  // ls -A also lists hidden names, so a leftover hidden temporary file from any case would show
  // up; ls sorts the names.
  test::run("ls -A " + test::shell_quote(dir.path), &listing);
  EXPECT_EQ(listing, "corrupt.sig\norvi-zovezoda\ntampered.bin\nupdate.bin\nupdate.bin.minisig\n");
}

TEST_F(UpdaterTest, check_failures_name_their_cause) {
  struct Case {
    const char* what;
    json routes;
    std::string error;
  } cases[] = {
      {"server error",
       {{"/updates/latest.json", {{"status", 500}}}},
       "update check failed: the server answered 500"},
      {"not JSON",
       {{"/updates/latest.json", {{"body", "<html>"}}}},
       "the update manifest is not valid: the manifest is not JSON"},
      {"plain HTTP download",
       {{"/updates/latest.json",
         {{"body", json{{"version", "2.0.0"}, {"url", "http://x/u"}, {"signature", "s"}}.dump()}}}},
       "the update manifest is not valid: only HTTPS URLs are allowed: http://x/u"},
      {"redirect to plain HTTP",
       {{"/updates/latest.json", {{"status", 302}, {"location", "http://127.0.0.1/x"}}}},
       "update check failed: only HTTPS URLs are allowed: http://127.0.0.1/x"},
  };
  for (const auto& c : cases) {
    server.set_routes(c.routes);
    UpdaterService s(host.host(), config());
    // A new service per case; a plain-HTTP download URL is rejected when the manifest is read, and
    // a redirect to plain HTTP is rejected during the check.
    EXPECT_EQ(call(s, host, "check").error(), c.error) << c.what;
  }
}

TEST_F(UpdaterTest, refuses_to_work_without_a_key_plain_http_or_an_untrusted_certificate) {
  serve(manifest("1.2.0", good_signature));
  auto no_key = config();
  no_key.public_key = "";
  auto bad_key = config();
  bad_key.public_key = "RWQ=";
  auto http = config();
  http.endpoint = "http://127.0.0.1:" + std::to_string(server.port()) + "/updates/latest.json";
  auto untrusted = config();
  // Without the test CA file the server's certificate is not trusted, and the expected error ends
  // with the transport's untrusted-certificate text.
  untrusted.overrides.ca_file.clear();
  struct Case {
    const char* what;
    UpdaterConfig config;
    std::string error_start;
  } cases[] = {
      {"no key", no_key, "no updater public key is configured"},
      {"bad key", bad_key,
       "the updater public key is not valid: the public key is not a minisign file"},
      {"plain HTTP", http, "update check failed: only HTTPS URLs are allowed: http://127.0.0.1:"},
      {"untrusted certificate", untrusted,
       "update check failed: request to " + base("/updates/latest.json") +
           " failed: " + test::kUntrustedCertificate},
  };
  for (const auto& c : cases) {
    UpdaterService s(host.host(), c.config);
    auto error = call(s, host, "check").error();
    // Only the start of each error is checked, because the plain-HTTP message ends with the port
    // and the certificate one with transport text.
    EXPECT_TRUE(error.starts_with(c.error_start)) << c.what << ": " << error;
  }
  // Only the untrusted-certificate case reached the server, and it got no request through.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterTest, a_system_install_refuses_before_contacting_anything) {
  serve(manifest("1.2.0", good_signature));
  // A program under /usr, or a user's link to one: refused even for root.
  std::filesystem::create_symlink("/usr/bin/env", dir.file("linked"));
  // The link resolves to /usr/bin/env, and the expected text names that resolved path for both.
  for (const auto& path : {std::string("/usr/bin/env"), dir.file("linked")}) {
    auto c = config();
    c.install_path = path;
    UpdaterService s(host.host(), c);
    EXPECT_EQ(call(s, host, "check").error(), package_manager_text("/usr/bin/env")) << path;
  }

  // Copies a user cannot replace outside the system's folders (a root-owned /usr/local/bin
  // copy): the file or its folder not writable, which no package manager mends. A writable
  // copy next to them installs as before, so the refusal is not the child's lack of rights.
  ::chmod(dir.path.c_str(), 0755);
  ::chmod(ca->dir.path.c_str(), 0755);
  ::chmod(ca->ca_file.c_str(), 0644);
  // The chmods above let the unprivileged child enter the fixture folder and read the CA file.
  // Each case makes a folder named after its description inside the fixture folder, with the given
  // folder and file modes.
  struct Case {
    const char* what;
    mode_t folder, file;
    bool refused;
  } cases[] = {{"read-only file", 0777, 0555, true},
               {"read-only folder", 0555, 0777, true},
               {"writable copy", 0777, 0777, false}};
  // The offer is taken once, in this process, and reused in every child's download_and_install, so
  // a refusal there happens even with a valid offer in hand; Updater is used directly, without the
  // service.
  auto offered = Updater(config()).check();
  ASSERT_TRUE(offered && *offered);
  // Requests are counted from here, so only the children's requests are measured below.
  int requests_before = static_cast<int>(server.requests().size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto folder = dir.file(c.what);
    auto program = folder + "/orvi-zovezoda";
    ::mkdir(folder.c_str(), 0777);
    test::write_file(program, kOld);
    ::chmod(program.c_str(), c.file);
    ::chmod(folder.c_str(), c.folder);
    auto cfg = config();
    cfg.install_path = program;
    // In the child, check and install each run, and their results are returned as two lines.
    auto text = as_unprivileged_user([&] {
      Updater u(cfg);
      auto checked = u.check();
      auto installed = u.download_and_install(**offered, {});
      return (checked ? "offer" : checked.error()) + "\n" +
             (installed ? "installed" : installed.error());
    });
    if (c.refused) {
      // Both the check and the install give the not-writable text, and the program is untouched.
      EXPECT_EQ(text, not_writable_text(program) + "\n" + not_writable_text(program));
      EXPECT_EQ(test::read_file(program), kOld);
    } else {
      EXPECT_EQ(text, "offer\ninstalled");
      EXPECT_EQ(test::read_file(program), update);
    }
    ::chmod(folder.c_str(), 0777);
  }
  // Only the writable copy asked the server (its check and its download).
  EXPECT_EQ(static_cast<int>(server.requests().size()), requests_before + 2);
}

// The maker's road: scripts/release signs a program with the maker's key and writes the
// manifest; served as it stands, the updater installs exactly that program.
TEST_F(UpdaterTest, installs_what_the_release_script_published) {
  auto pub = key->public_key_base64();
  // The new program's text contains the public key's base64; the keyless program below does not.
  std::string program = "#!/bin/sh\n# updater key " + pub + "\necho new program\n";
  test::write_file(dir.file("new-program"), program);
  // Runs the release script with version 1.2.0, the maker's secret key, the program, the download
  // base URL, the notes and an output folder; returns its exit status, with its output in log.
  auto release = [&](const std::string& file, const std::string& out, std::string* log) {
    return test::run("ORVI_VERSION=1.2.0 " + test::shell_quote(ORVI_RELEASE_SCRIPT) + " --key " +
                         test::shell_quote(key->dir.file("key.sec")) + " --program " +
                         test::shell_quote(file) + " --url " + base("/download") +
                         " --notes 'Faster start.' --out " + test::shell_quote(out),
                     log);
  };
  std::string log;
  ASSERT_EQ(release(dir.file("new-program"), dir.file("out"), &log), 0) << log;
  auto published = json::parse(test::read_file(dir.file("out/latest.json")));
  // The published file name is the program name, the version and the platform; its URL is the
  // download base followed by that name.
  const std::string name = "orvi-zovezoda-1.2.0-linux-x86_64";
  EXPECT_EQ(published["platforms"]["linux-x86_64"]["url"], base("/download/" + name));
  // Serves exactly the manifest and file the script wrote.
  server.set_routes({{"/updates/latest.json", {{"body", published.dump()}}},
                     {"/download/" + name, {{"body_file", dir.file("out/" + name)}}}});
  UpdaterService s(host.host(), config());
  auto offer = call(s, host, "check").value();
  EXPECT_EQ(offer["version"], "1.2.0");
  EXPECT_EQ(offer["body"], "Faster start.");
  EXPECT_EQ(call(s, host, "download_and_install",
                 {{"rid", offer["rid"]}, {"channel", "updater:download-1"}})
                .value(),
            nullptr);
  EXPECT_EQ(test::read_file(installed), program);

  // A program built without the maker's key could never install the update: no release.
  test::write_file(dir.file("keyless"), "#!/bin/sh\necho built without the key\n");
  // log is overwritten by this second run; the script must fail, name the untrusted key and write
  // no manifest.
  EXPECT_NE(release(dir.file("keyless"), dir.file("out2"), &log), 0);
  EXPECT_NE(log.find("the program does not trust this key"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out2/latest.json")));
}
}  // namespace
}  // namespace orvi::shell::services
