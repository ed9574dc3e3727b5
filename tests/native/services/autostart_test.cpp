// The sign-in entry in a temporary XDG_CONFIG_HOME. The Exec line is read back by GLib's own
// desktop-entry launcher, which starts a script that records the arguments it got; the file
// is checked by desktop-file-validate.
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "orvi/build_settings.hpp"
#include "shell/services/autostart_service.hpp"
#include "shell/services/self_replace.hpp"
#include "support.hpp"

namespace orvi::shell::services {
namespace {
using test::call;

struct EnvVar {
  EnvVar(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) saved = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvVar() { saved ? ::setenv(name, saved->c_str(), 1) : ::unsetenv(name); }
  const char* name;
  std::optional<std::string> saved;
};

TEST(autostart, entry_lives_under_xdg_config_home_or_the_home_config_folder) {
  EnvVar home("HOME", "/home/orvi");
  const std::string id = build::kAppIdentifier;
  struct Case {
    const char* xdg;
    std::string path;
  } cases[] = {
      {"/tmp/cfg", "/tmp/cfg/autostart/" + id + ".desktop"},
      {nullptr, "/home/orvi/.config/autostart/" + id + ".desktop"},
      {"", "/home/orvi/.config/autostart/" + id + ".desktop"},
      {"relative/cfg",
       "/home/orvi/.config/autostart/" + id + ".desktop"},  // only absolute paths count
  };
  for (const auto& c : cases) {
    EnvVar xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(autostart_entry_path(id).value(), c.path) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(autostart, service_enables_reports_and_disables_the_entry) {
  test::TempDir config;
  EnvVar xdg("XDG_CONFIG_HOME", (config.path + "/fresh/config").c_str());  // folders made on demand
  auto s = make_autostart_service({"--minimized"});
  test::FakeHost host;
  const std::string file =
      config.path + "/fresh/config/autostart/" + build::kAppIdentifier + ".desktop";

  EXPECT_EQ(call(s, host, "is_enabled").value(), false);
  EXPECT_EQ(call(s, host, "enable").value(), nullptr);
  EXPECT_EQ(call(s, host, "is_enabled").value(), true);
  EXPECT_EQ(
      test::read_file(file),
      autostart_entry_text(build::kProductName, own_executable_path().value(), {"--minimized"}));
  EXPECT_EQ(call(s, host, "enable").value(), nullptr);  // again: the same entry
  EXPECT_EQ(call(s, host, "disable").value(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(call(s, host, "is_enabled").value(), false);
  EXPECT_EQ(call(s, host, "disable").value(), nullptr);  // nothing to remove is fine
  EXPECT_FALSE(s.handle("set", {}, [](CommandResult) { ADD_FAILURE(); }));
}

TEST(autostart, a_folder_that_cannot_be_made_rejects_enable) {
  test::TempDir config;
  test::write_file(config.file("file"), "");
  AutostartService s(AutostartEntry(config.file("file") + "/autostart/x.desktop", "X", {}),
                     std::string("/bin/x"));
  test::FakeHost host;
  EXPECT_EQ(call(s, host, "enable").error(),
            "could not create " + config.file("file") + "/autostart: Not a directory");
}

// TryExec is a plain string: only '\' doubled (and a closing space written \s), no quoting
// and no doubled '%', unlike Exec.
TEST(autostart, writes_the_desktop_entry_with_quoting) {
  EXPECT_EQ(autostart_entry_text("Orvi Zovezoda", "/usr/bin/orvi-zovezoda", {"--minimized"}),
            "[Desktop Entry]\nType=Application\nName=Orvi Zovezoda\n"
            "TryExec=/usr/bin/orvi-zovezoda\nExec=/usr/bin/orvi-zovezoda --minimized\n");
  EXPECT_EQ(autostart_entry_text("A\\B", "/opt/my app/\"x\" $y `z` \\w 5%", {"--minimized"}),
            "[Desktop Entry]\nType=Application\nName=A\\\\B\n"
            "TryExec=/opt/my app/\"x\" $y `z` \\\\w 5%\n"
            "Exec=\"/opt/my app/\\\\\"x\\\\\" \\\\$y \\\\`z\\\\` \\\\\\\\w 5%%\" --minimized\n");
  EXPECT_EQ(autostart_entry_text("X", "/opt/x ", {}),
            "[Desktop Entry]\nType=Application\nName=X\nTryExec=/opt/x\\s\nExec=\"/opt/x \"\n");
}

// Launches the entry through GLib and returns the arguments the program received.
std::vector<std::string> launch_and_record(const std::string& entry_file,
                                           const std::string& record) {
  GError* error = nullptr;
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_file.c_str());
  if (!info) return {"(GLib could not read the entry)"};
  bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
  g_object_unref(info);
  if (!launched) {
    std::string text = error->message;
    g_error_free(error);
    return {"(launch failed: " + text + ")"};
  }
  for (int i = 0; i < 200 && !std::filesystem::exists(record + ".done"); ++i) ::usleep(25000);
  std::vector<std::string> args;
  auto all = test::read_file(record);
  for (std::size_t at = 0, end; (end = all.find('\0', at)) != std::string::npos; at = end + 1) {
    args.push_back(all.substr(at, end - at));
  }
  return args;
}

// The desktop's own validator, which checks Exec's quoting rules among the rest: no error,
// warning or hint.
void expect_valid_entry(const std::string& file) {
  std::string out;
  const int rc = test::run("desktop-file-validate " + test::shell_quote(file), &out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "");
}

// '%' is left out here: the entry doubles it as the format asks, but GLib looks for the
// program under the undoubled Exec text before it expands it (writes_the_desktop_entry_with_quoting
// checks the doubling). Each entry also passes desktop-file-validate, and GLib reads it only
// when it finds the program that TryExec names.
TEST(autostart, program_paths_with_reserved_characters_round_trip_through_a_launcher) {
  test::TempDir root;
  const std::string record = root.file("argv");
  for (const std::string place :
       {"plain/orvi zovezoda", "with space/orvi zovezoda", "quote\"d and 'single'/orvi zovezoda",
        "dollar $HOME and `cmd`/orvi zovezoda", "back\\slash\\/orvi zovezoda",
        "semi;colon&amp|pipe<>*?#()~/orvi zovezoda", "tab\tand=equals/orvi zovezoda",
        "trailing/orvi zovezoda "}) {
    SCOPED_TRACE(place);
    const std::string program = root.path + "/" + place;
    std::filesystem::create_directories(std::filesystem::path(program).parent_path());
    test::write_file(program, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > " +
                                  test::shell_quote(record) + "\ntouch " +
                                  test::shell_quote(record + ".done") + "\n");
    ::chmod(program.c_str(), 0755);
    std::filesystem::remove(record + ".done");
    AutostartEntry entry(root.file("entry.desktop"), "Orvi Zovezoda", {"--minimized"});
    ASSERT_TRUE(entry.enable(program));
    expect_valid_entry(entry.path());
    EXPECT_EQ(launch_and_record(entry.path(), record),
              (std::vector<std::string>{program, "--minimized"}));
  }
}
}  // namespace
}  // namespace orvi::shell::services
