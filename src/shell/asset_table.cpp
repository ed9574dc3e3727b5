#include "shell/asset_table.hpp"

#include <brotli/decode.h>

namespace orvi::shell {
std::optional<ServedAsset> serve_asset(AssetSet assets, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& asset : assets) {
    if (path != asset.path) continue;
    ServedAsset served{asset.content_type, std::vector<std::uint8_t>(asset.original_size)};
    std::size_t out_size = served.body.size();
    auto rc = BrotliDecoderDecompress(asset.size, asset.data, &out_size, served.body.data());
    // The table is built by our own generator; a stream that does not inflate to its
    // recorded size means a broken build, which is better answered as missing than served.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.original_size) return std::nullopt;
    return served;
  }
  return std::nullopt;
}
}  // namespace orvi::shell
