#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"
#include "shell/grant_table.hpp"

namespace orvi::shell {
struct WindowConfig {
  std::string label;
  std::string title;
  std::string page;  // path of the embedded page, "index.html"
  int width = 800;
  int height = 600;
  std::optional<int> min_width, min_height;
  bool center = false;
  bool decorations = true;
  bool transparent = false;
  bool visible = true;
  bool resizable = true;
};

struct Icon {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

// The icon drawn for one size, as a PNG file embedded in the program.
struct IconFile {
  int size = 0;
  std::span<const std::uint8_t> png;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
};

struct PackageInfo {
  std::string name;
  std::string version;
};

// The built application configuration, fixed for the whole run.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> dev_url;  // set only in a development build
  std::vector<WindowConfig> windows;
  std::optional<Icon> default_window_icon;
  // The same icon in the icon theme's sizes, smallest first, for the window and the tray.
  std::vector<IconFile> icon_files;
  UpdaterConfig updater;
  PackageInfo package;
  GrantTable grants;
  AssetSet assets;

  const WindowConfig* window(std::string_view label) const;
};

// Builds the context from the configuration embedded at build time and the asset set.
// Throws only when the embedded configuration is malformed, which the build rules out.
AppContext build_app_context(AssetSet assets);
}  // namespace orvi::shell
