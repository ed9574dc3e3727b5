#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::shell {
// One file of the built interface, Brotli-compressed at build time.
struct EmbeddedAsset {
  const char* path;          // "/index.html", "/assets/index-1a2b.js"
  const char* content_type;  // from the file's extension
  const std::uint8_t* data;  // Brotli stream
  std::size_t size;
  std::size_t original_size;
};
using AssetSet = std::span<const EmbeddedAsset>;

struct ServedAsset {
  std::string_view content_type;
  std::vector<std::uint8_t> body;
};

// The content type the asset scheme answers for a file name (by its extension).
std::string_view content_type_for(std::string_view path);

// Looks a request path up in the embedded set and decompresses it. "/" is the page.
// Nothing here touches the filesystem: an unknown path is simply absent.
std::optional<ServedAsset> serve_asset(AssetSet assets, std::string_view path);
}  // namespace orvi::shell
