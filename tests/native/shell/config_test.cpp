#include <gtest/gtest.h>

#include "orvi/build_settings.hpp"
#include "shell/app_context.hpp"

namespace orvi::shell {
namespace {
TEST(app_context, window_main_is_the_only_window_with_its_fixed_geometry) {
  AppContext ctx = build_app_context({});
  ASSERT_EQ(ctx.windows.size(), 1u);
  const WindowConfig* main = ctx.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->title, "Orvi Zovezoda");
  EXPECT_EQ(main->page, "index.html");
  EXPECT_EQ(main->width, 1240);
  EXPECT_EQ(main->height, 800);
  EXPECT_EQ(main->min_width, 1000);
  EXPECT_EQ(main->min_height, 660);
  EXPECT_TRUE(main->center);
  EXPECT_FALSE(main->decorations);
  EXPECT_TRUE(main->transparent);
  EXPECT_FALSE(main->shadow);
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->resizable);
  EXPECT_EQ(ctx.window("other"), nullptr);
}

TEST(app_context, identity_package_security_and_icons) {
  AppContext ctx = build_app_context({});
  EXPECT_EQ(ctx.product_name, "Orvi Zovezoda");
  EXPECT_EQ(ctx.version, "1.0.1");
  EXPECT_EQ(ctx.identifier, build::kAppIdentifier);
  EXPECT_EQ(ctx.package.name, "Orvi Zovezoda");
  EXPECT_EQ(ctx.package.version, "1.0.1");
  EXPECT_EQ(ctx.package.description, "Orvi Zovezoda — custom Discord Rich Zovezoda, beautifully.");
  EXPECT_FALSE(ctx.content_security_policy.has_value());
  EXPECT_EQ(ctx.frontend_dist, "../dist");
#ifdef ORVI_DEV_URL
  EXPECT_EQ(ctx.dev_url, "http://localhost:1420/");
#else
  EXPECT_FALSE(ctx.dev_url.has_value());  // release and test builds never use the dev server
#endif
  EXPECT_EQ(ctx.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                        "icons/128x128@2x.png", "icons/icon.ico"}));
  ASSERT_TRUE(ctx.default_window_icon.has_value());
  EXPECT_EQ(ctx.default_window_icon->width, 32);
  EXPECT_EQ(ctx.default_window_icon->height, 32);
  ASSERT_EQ(ctx.default_window_icon->rgba.size(), 4096u);
  // The artwork is a tile with transparent corners and an opaque middle.
  EXPECT_EQ(ctx.default_window_icon->rgba[3], 0);
  EXPECT_EQ(ctx.default_window_icon->rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(app_context, updater_points_at_the_server_with_the_configured_key) {
  AppContext ctx = build_app_context({});
  ASSERT_EQ(ctx.updater.endpoints.size(), 1u);
  EXPECT_EQ(ctx.updater.endpoints[0], std::string(build::kServerUrl) + "/updates/latest.json");
  EXPECT_EQ(ctx.updater.pubkey, build::kUpdaterPubkey);
  EXPECT_EQ(ctx.updater.windows_install_mode, "passive");
  EXPECT_FALSE(ctx.updater.insecure_transport);
  EXPECT_FALSE(ctx.updater.invalid_certificates);
}

TEST(app_context, http_scope_is_discord_api_and_the_local_machine) {
  AppContext ctx = build_app_context({});
  const auto& scope = ctx.grants.http_scope();
  ASSERT_EQ(scope.size(), 4u);
  EXPECT_EQ(scope[0].scheme, "https");
  EXPECT_EQ(scope[0].host, build::kDiscordWebHost);
  EXPECT_EQ(scope[0].port, "");
  EXPECT_EQ(scope[0].path, "/api/");
  for (std::size_t i = 1; i < scope.size(); ++i) {
    EXPECT_EQ(scope[i].scheme, "http");
    EXPECT_EQ(scope[i].port, "*");
    EXPECT_EQ(scope[i].path, "/");
  }
  EXPECT_EQ(scope[1].host, "localhost");
  EXPECT_EQ(scope[2].host, "127.0.0.1");
}

TEST(grant_table, allows_exactly_the_listed_operations_of_window_main) {
  AppContext ctx = build_app_context({});
  struct Row {
    const char* service;
    const char* operation;
    bool allowed;
  };
  const Row rows[] = {
      {"window", "minimize", true},        {"window", "toggle_maximize", true},
      {"window", "close", true},           {"window", "hide", true},
      {"window", "show", true},            {"window", "set_focus", true},
      {"window", "start_dragging", true},  {"window", "is_maximized", true},
      {"window", "inner_size", true},      {"window", "title", true},
      {"window", "set_size", false},       {"window", "maximize", false},
      {"window", "unmaximize", false},     {"window", "unminimize", false},
      {"window", "center", false},         {"window", "create", false},
      {"window", "destroy", false},        {"window", "set_title", false},
      {"window", "set_decorations", false}, {"window", "request_user_attention", false},
      {"window", "start_resize_dragging", false}, {"window", "set_fullscreen", false},
      {"window", "Minimize", false},       {"window", "minimize ", false},
      {"webview", "get_all_webviews", true}, {"webview", "internal_toggle_devtools", true},
      {"webview", "create_webview", false}, {"webview", "print", false},
      {"app", "name", true},               {"app", "version", true},
      {"app", "identifier", true},         {"app", "app_show", false},
      {"app", "default_window_icon", false}, {"app", "set_app_theme", false},
      {"event", "emit", true},             {"event", "emit_to", true},
      {"event", "listen", true},           {"event", "unlisten", true},
      {"image", "from_bytes", true},       {"menu", "new", true},
      {"tray", "new", true},               {"path", "join", true},
      {"path", "resolve_directory", true}, {"path", "home_dir", false},
      {"resources", "close", true},        {"autostart", "enable", true},
      {"autostart", "disable", true},      {"autostart", "is_enabled", true},
      {"notification", "notify", true},    {"notification", "request_permission", true},
      {"updater", "check", true},          {"updater", "download_and_install", true},
      {"process", "restart", true},        {"process", "exit", false},
      {"http", "fetch", true},             {"http", "fetch_send", true},
      {"http", "fetch_read_body", true},   {"http", "fetch_cancel", true},
      {"http", "fetch_cancel_body", true}, {"http", "fetch_all", false},
      {"shell", "open", false},            {"fs", "read_file", false},
      {"", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.service) + "." + row.operation);
    EXPECT_EQ(ctx.grants.allows("main", row.service, row.operation), row.allowed);
  }
  // The grants belong to window "main" only.
  EXPECT_FALSE(ctx.grants.allows("other", "window", "minimize"));
}

TEST(grant_table, settings_fill_placeholders_and_unknown_ones_stay) {
  EXPECT_EQ(fill_settings("https://{host}/api/{x}", {{"host", "example.test"}}),
            "https://example.test/api/{x}");
  EXPECT_EQ(fill_settings("{a}{a}", {{"a", "1"}}), "11");
  EXPECT_EQ(fill_settings("no braces {", {}), "no braces {");
}
}  // namespace
}  // namespace orvi::shell
