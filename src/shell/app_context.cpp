/*
 * Builds the fixed AppContext from values compiled into the program and the embedded JSON
 * configuration. build_app_context parses the app configuration and reads each window entry with
 * its defaults. It copies the embedded icons, then passes the updater endpoints, the updater key
 * and the grant table through fill_settings or GrantTable::from_json together with the map of
 * build values.
 */
#include "shell/app_context.hpp"

#include <nlohmann/json.hpp>

#include "orvi/build_settings.hpp"
#include "shell/config_data.hpp"

namespace orvi::shell {
namespace {
using nlohmann::json;

std::map<std::string, std::string> build_settings() {
  return {{"identifier", build::kAppIdentifier},
          {"productName", build::kProductName},
          {"version", build::kVersion},
          {"serverUrl", build::kServerUrl},
          {"discordWebHost", build::kDiscordWebHost},
          {"discordCdnHost", build::kDiscordCdnHost},
          {"updaterPubkey", build::kUpdaterPubkey}};
}

// Only label is required, and at() throws when it is missing. Other fields keep the WindowConfig
// defaults: an entry with just a label gives an 800 by 600 window showing index.html. Minimum
// sizes are set only when present.
WindowConfig read_window(const json& w) {
  WindowConfig c;
  c.label = w.at("label").get<std::string>();
  c.title = w.value("title", "");
  c.page = w.value("url", "index.html");
  c.width = w.value("width", c.width);
  c.height = w.value("height", c.height);
  if (w.contains("minWidth")) c.min_width = w.at("minWidth").get<int>();
  if (w.contains("minHeight")) c.min_height = w.at("minHeight").get<int>();
  c.center = w.value("center", c.center);
  c.decorations = w.value("decorations", c.decorations);
  c.transparent = w.value("transparent", c.transparent);
  c.visible = w.value("visible", c.visible);
  c.resizable = w.value("resizable", c.resizable);
  return c;
}
}  // namespace

// Returns the first window with the label, so a later duplicate label is never found.
const WindowConfig* AppContext::window(std::string_view label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

AppContext build_app_context(AssetSet assets) {
  const auto settings = build_settings();
  const json app = json::parse(config_data::kAppJson);
  AppContext ctx;
  ctx.product_name = build::kProductName;
  ctx.version = build::kVersion;
  ctx.identifier = build::kAppIdentifier;
#ifdef ORVI_DEV_URL
  // A development build requires build.devUrl, and at() throws without it.
  ctx.dev_url = app.at("build").at("devUrl").get<std::string>();
#endif
  for (const auto& w : app.at("windows")) ctx.windows.push_back(read_window(w));
  ctx.default_window_icon =
      Icon{{config_data::kIconRgba.begin(), config_data::kIconRgba.end()}, 32, 32};
  ctx.icon_files.assign(config_data::kIconFiles.begin(), config_data::kIconFiles.end());
  const json& updater = app.at("updater");
  for (const auto& e : updater.at("endpoints"))
    ctx.updater.endpoints.push_back(fill_settings(e.get<std::string>(), settings));
  ctx.updater.pubkey = fill_settings(updater.at("pubkey").get<std::string>(), settings);
  ctx.package = {build::kProductName, build::kVersion};
  ctx.grants = GrantTable::from_json(json::parse(config_data::kGrantsJson), settings);
  // The span is copied, so the context refers to the embedded table without copying its data.
  ctx.assets = assets;
  return ctx;
}
}  // namespace orvi::shell
