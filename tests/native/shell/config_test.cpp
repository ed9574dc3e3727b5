#include <gtest/gtest.h>

#include <sstream>

#include "orvi/build_settings.hpp"
#include "shell/app_context.hpp"
#include "shell/services/minisign.hpp"
#include "shell/services/updater_service.hpp"
#include "support.hpp"

namespace orvi::shell {
namespace {
// What the program needs of its window: the first window is the one the grants and the router
// name "main" and it shows the embedded page; the page draws its own title bar and rounded
// corners, so the window has neither frame nor background of its own; its smallest size fits
// in its first.
TEST(app_context, the_main_window_is_framed_by_the_page_and_opens_at_a_size_it_allows) {
  AppContext ctx = build_app_context({});
  ASSERT_FALSE(ctx.windows.empty());
  const WindowConfig& main = ctx.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(ctx.window("main"), &main);
  EXPECT_EQ(ctx.window("other"), nullptr);
  EXPECT_EQ(main.page, "index.html");
  EXPECT_FALSE(main.decorations);
  EXPECT_TRUE(main.transparent);
  EXPECT_TRUE(main.visible && main.resizable);
  ASSERT_TRUE(main.min_width && main.min_height);
  EXPECT_LE(*main.min_width, main.width);
  EXPECT_LE(*main.min_height, main.height);
}

TEST(app_context, identity_comes_from_the_build_settings_and_the_icon_is_embedded) {
  AppContext ctx = build_app_context({});
  EXPECT_EQ(ctx.product_name, build::kProductName);
  EXPECT_EQ(ctx.package.name, build::kProductName);
  EXPECT_EQ(ctx.package.version, build::kVersion);
  EXPECT_EQ(ctx.identifier, build::kAppIdentifier);
#ifdef ORVI_DEV_URL
  EXPECT_EQ(ctx.dev_url, "http://localhost:1420/");
#else
  EXPECT_FALSE(ctx.dev_url.has_value());  // release and test builds never use the dev server
#endif
  ASSERT_TRUE(ctx.default_window_icon.has_value());
  ASSERT_EQ(ctx.default_window_icon->rgba.size(), 32u * 32u * 4u);
  // The artwork is a tile with transparent corners and an opaque middle.
  EXPECT_EQ(ctx.default_window_icon->rgba[3], 0);
  EXPECT_EQ(ctx.default_window_icon->rgba[(16 * 32 + 16) * 4 + 3], 255);
  // The icon theme's sizes, smallest first, for the window's icon list and the tray.
  std::vector<int> sizes;
  for (const auto& file : ctx.icon_files) sizes.push_back(file.size);
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(app_context, the_configured_updater_key_is_the_one_updates_are_checked_with) {
  AppContext ctx = build_app_context({});
  if (std::string_view(build::kUpdaterPubkey).empty()) {
    // No key: the updater refuses before it asks any server, as nothing could be verified.
    test::FakeHost host;
    services::UpdaterService updater(host.host(), services::default_updater_config());
    shell::ServiceHost h = host.host();
    ASSERT_TRUE(updater.start(h, ctx));
    EXPECT_EQ(test::call(updater, host, "check").error(), "no updater public key is configured");
  } else {
    auto key = services::parse_minisign_public_key(ctx.updater.pubkey);
    EXPECT_TRUE(key) << key.error();
  }
}

// Each row: a service and its operations, separated by spaces.
void expect_grants(const GrantTable& grants, bool allowed,
                   std::initializer_list<std::pair<const char*, const char*>> rows) {
  for (const auto& [service, operations] : rows) {
    std::istringstream words(operations);
    for (std::string operation; words >> operation;) {
      EXPECT_EQ(grants.allows("main", service, operation), allowed) << service << "." << operation;
    }
  }
}

TEST(grant_table, allows_exactly_the_listed_operations_of_window_main) {
  const GrantTable grants = build_app_context({}).grants;
  expect_grants(grants, true,
                {{"window",
                  "minimize toggle_maximize close hide show set_focus start_dragging is_maximized "
                  "is_minimized is_fullscreen is_focused is_decorated is_resizable is_visible "
                  "title scale_factor inner_size outer_size outer_position"},
                 {"app", "name version identifier"},
                 {"event", "emit emit_to listen unlisten"},
                 {"autostart", "enable disable is_enabled"},
                 {"notification", "notify request_permission is_permission_granted"},
                 {"updater", "check download_and_install"},
                 {"process", "restart"},
                 {"http", "fetch fetch_send fetch_read_body fetch_cancel fetch_cancel_body"}});
  // Operations no service of ours carries out, other services, and near-misses.
  expect_grants(grants, false,
                {{"window",
                  "set_size maximize unmaximize unminimize center create destroy set_title "
                  "set_decorations request_user_attention start_resize_dragging set_fullscreen "
                  "Minimize theme is_always_on_top available_monitors cursor_position"},
                 {"webview", "get_all_webviews internal_toggle_devtools print"},
                 {"app", "app_show default_window_icon set_app_theme register_listener"},
                 {"image", "from_bytes"},
                 {"menu", "new"},
                 {"tray", "new"},
                 {"path", "join resolve_directory"},
                 {"resources", "close"},
                 {"notification", "show"},
                 {"updater", "download install"},
                 {"process", "exit"},
                 {"http", "fetch_all"},
                 {"shell", "open"},
                 {"fs", "read_file"}});
  EXPECT_FALSE(grants.allows("main", "window", "minimize "));
  EXPECT_FALSE(grants.allows("main", "", ""));
  // The grants belong to window "main" only.
  EXPECT_FALSE(grants.allows("other", "window", "minimize"));
}

TEST(grant_table, settings_fill_placeholders_and_unknown_ones_stay) {
  EXPECT_EQ(fill_settings("https://{host}/api/{x}", {{"host", "example.test"}}),
            "https://example.test/api/{x}");
  EXPECT_EQ(fill_settings("{a}{a}", {{"a", "1"}}), "11");
  EXPECT_EQ(fill_settings("no braces {", {}), "no braces {");
}
}  // namespace
}  // namespace orvi::shell
