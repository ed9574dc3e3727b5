/*
 * Checks the interface files built into the program, reached through app::embedded_assets and
 * served by serve_asset. It covers the page, every asset the page links, and each stored file,
 * whose served body must inflate to its recorded original size. The declaration below reaches the
 * asset table in orvi::app.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "shell/asset_table.hpp"

namespace orvi::app {
shell::AssetSet embedded_assets();
}

namespace orvi::shell {
namespace {
std::string text_of(std::string_view path) {
  auto asset = serve_asset(app::embedded_assets(), path);
  // An asset that cannot be served gives an empty string, which the first test reports as an empty
  // build.
  return asset ? std::string(asset->body.begin(), asset->body.end()) : std::string();
}

// The interface as built into the program: the page and every file it names.
TEST(embedded_assets, the_page_is_the_built_interface) {
  std::string page = text_of("/index.html");
  ASSERT_FALSE(page.empty()) << "dist/ was empty when the program was built";
  EXPECT_NE(page.find("<title>Orvi Zovezoda</title>"), std::string::npos);
  EXPECT_NE(page.find("lang=\"en\""), std::string::npos);
  EXPECT_NE(page.find("class=\"dark\""), std::string::npos);
  EXPECT_NE(page.find("id=\"root\""), std::string::npos);
  EXPECT_EQ(page.find("Content-Security-Policy"), std::string::npos);

  // Captures each absolute /assets/ path given in a src or href attribute; every match is counted.
  std::regex ref(R"((?:src|href)="(/assets/[^"]+)\")");
  int found = 0;
  for (std::sregex_iterator it(page.begin(), page.end(), ref), end; it != end; ++it, ++found) {
    std::string path = (*it)[1];
    SCOPED_TRACE(path);
    auto asset = serve_asset(app::embedded_assets(), path);
    ASSERT_TRUE(asset);
    EXPECT_FALSE(asset->body.empty());
    // The type served must be the one content_type_for gives for the path.
    EXPECT_EQ(asset->content_type, content_type_for(path));
  }
  EXPECT_GE(found, 2);  // the main script and the stylesheet
}

TEST(embedded_assets, every_file_inflates_and_scripts_are_served_as_javascript) {
  int scripts = 0;
  for (const auto& asset : app::embedded_assets()) {
    SCOPED_TRACE(asset.path);
    auto served = serve_asset(app::embedded_assets(), asset.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body.size(), asset.original_size);
    if (std::string_view(asset.path).ends_with(".js")) {
      EXPECT_EQ(served->content_type, "text/javascript");
      ++scripts;
    }
  }
  EXPECT_GE(scripts, 1);
}

TEST(embedded_assets, the_logo_mark_is_a_256_pixel_rgba_png) {
  const EmbeddedAsset* mark = nullptr;
  for (const auto& asset : app::embedded_assets())
    if (std::string_view(asset.path).find("orvi-mark") != std::string_view::npos &&
        std::string_view(asset.path).ends_with(".png"))
      mark = &asset;
  ASSERT_NE(mark, nullptr);
  auto png = serve_asset(app::embedded_assets(), mark->path);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->content_type, "image/png");
  const auto& b = png->body;
  // Reading b[25] needs at least 26 bytes. The check for PNG skips the signature's first byte,
  // which is not a letter.
  ASSERT_GT(b.size(), 26u);
  EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 4), "PNG");
  auto be32 = [&](std::size_t at) {
    // Assembles a big-endian 32-bit value, the byte order PNG uses for the IHDR width and height.
    return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
  };
  EXPECT_EQ(be32(16), 256);  // IHDR width
  EXPECT_EQ(be32(20), 256);  // IHDR height
  EXPECT_EQ(b[25], 6);       // colour type RGBA
}
}  // namespace
}  // namespace orvi::shell
