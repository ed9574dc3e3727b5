/*
 * Tests serve_asset and content_type_for over a table of EmbeddedAsset entries whose bodies the
 * test compresses with Brotli. Fixture owns both the texts and the compressed buffers, and each
 * entry points into those buffers, so a Fixture must outlive any use of its assets. serve_asset
 * must return the decompressed body together with its type, and must map "/" to the page. It must
 * give nothing for an unmatched path or for a stream whose inflated length differs from the
 * recorded one.
 */
#include "shell/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvi::shell {
namespace {
// Compresses at quality 5 into a buffer sized by the encoder's worst-case bound plus slack. It
// then shrinks the buffer to the size the encoder wrote back through size.
std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// A small asset set the way the generator lays it out.
struct Fixture {
  std::string page = "<!doctype html><title>Orvi Zovezoda</title>";
  std::string script = std::string(5000, 'x') + "console.log(1)";
  // Members are initialised in declaration order. So page and script exist before they are
  // compressed, and these buffers exist before assets takes their data() pointers.
  std::vector<std::uint8_t> page_z = brotli(page), script_z = brotli(script), empty_z = brotli("");
  // Each entry gives the path, the type, the compressed pointer and size, and the length the body
  // must have after decompression.
  std::vector<EmbeddedAsset> assets{
      {"/index.html", "text/html", page_z.data(), page_z.size(), page.size()},
      {"/assets/index-abc.js", "text/javascript", script_z.data(), script_z.size(), script.size()},
      {"/assets/empty.css", "text/css", empty_z.data(), empty_z.size(), 0},
      // a stream that inflates to a different length than recorded
      {"/assets/broken.js", "text/javascript", script_z.data(), script_z.size(), 10},
  };
};

std::string text(const ServedAsset& a) {
  return {a.body.begin(), a.body.end()};
}

TEST(asset_table, serves_files_decompressed_with_their_type) {
  Fixture f;
  auto page = serve_asset(f.assets, "/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_EQ(text(*page), f.page);
  auto script = serve_asset(f.assets, "/assets/index-abc.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->content_type, "text/javascript");
  EXPECT_EQ(text(*script), f.script);
  auto empty = serve_asset(f.assets, "/assets/empty.css");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->body.empty());
}

TEST(asset_table, the_root_is_the_page) {
  Fixture f;
  auto root = serve_asset(f.assets, "/");
  ASSERT_TRUE(root);
  EXPECT_EQ(text(*root), f.page);
}

TEST(asset_table, unknown_or_broken_paths_are_absent) {
  Fixture f;
  // Lookup is exact, with no trailing slash, no relative path, no case folding, no directory path
  // and no dot-segment resolution. The broken entry fails because its stream inflates to 5014
  // bytes (5000 plus 14), not the recorded 10.
  for (const char* path : {"/missing.js", "/index.html/", "index.html", "/INDEX.HTML", "/assets/",
                           "/../index.html", "/assets/../index.html", "/assets/broken.js"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(serve_asset(f.assets, path));
  }
  // An empty table gives nothing, even for the page's path.
  EXPECT_FALSE(serve_asset({}, "/index.html"));
}

// The extension is matched case-insensitively (".SVG"). A dot in a directory name is not taken as
// an extension, and anything unlisted falls back to application/octet-stream.
TEST(asset_table, content_types_follow_the_extension) {
  struct Row {
    const char* path;
    const char* type;
  };
  const Row rows[] = {
      {"/index.html", "text/html"},
      {"/assets/index-1a.js", "text/javascript"},
      {"/assets/index-1a.css", "text/css"},
      {"/assets/orvi-mark-9f.png", "image/png"},
      {"/a.SVG", "image/svg+xml"},
      {"/fonts/x.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/favicon.ico", "image/x-icon"},
      {"/LICENSE", "application/octet-stream"},
      {"/assets.d/file", "application/octet-stream"},
      {"/x.unknownext", "application/octet-stream"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(content_type_for(row.path), row.type);
  }
}
}  // namespace
}  // namespace orvi::shell
