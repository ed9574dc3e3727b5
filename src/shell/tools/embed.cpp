// Build-time generator: writes a C++ source holding files as byte arrays.
//   embed assets OUT.cpp DIR      every file under DIR, Brotli-compressed, as an AssetSet
//   embed config OUT.cpp APP.json GRANTS.json ICON.rgba [ICON.png...]
//                                 the configuration texts (checked to be JSON), the raw
//                                 32x32 RGBA window icon and the icon in its other sizes
#include <brotli/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "shell/asset_table.hpp"

namespace fs = std::filesystem;
namespace {
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ").append(path.string()));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_array(std::ostream& out, const std::string& name,
                 const std::vector<std::uint8_t>& bytes) {
  out << "alignas(8) const std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n";
    out << static_cast<unsigned>(bytes[i]) << ',';
  }
  if (bytes.empty()) out << "0";  // a zero-length array is not C++
  out << "\n};\n";
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& in, bool text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(in.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                             text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, in.size(), in.data(),
                             &size, out.data()))
    throw std::runtime_error("brotli failed");
  out.resize(size);
  return out;
}

std::string quoted(const std::string& s) {
  return nlohmann::json(s).dump();
}

int embed_assets(const fs::path& out_path, const fs::path& dir) {
  std::vector<fs::path> files;
  if (fs::is_directory(dir))
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::ostringstream out;
  out << "// Generated from the built interface; do not edit.\n#include <cstdint>\n"
         "#include \"shell/asset_table.hpp\"\nnamespace {\n";
  std::ostringstream table;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto bytes = read_file(files[i]);
    std::string url = std::string("/").append(fs::relative(files[i], dir).generic_string());
    std::string type(orvi::shell::content_type_for(url));
    bool text = type.starts_with("text/") || type.find("json") != std::string::npos ||
                type.find("svg") != std::string::npos;
    auto packed = compress(bytes, text);
    write_array(out, std::string("a").append(std::to_string(i)), packed);
    table << "  {" << quoted(url) << ", " << quoted(type) << ", a" << i << ", " << packed.size()
          << ", " << bytes.size() << "},\n";
  }
  out << "const orvi::shell::EmbeddedAsset kAssets[] = {\n" << table.str();
  if (files.empty()) out << "  {\"\", \"\", nullptr, 0, 0},\n";
  out << "};\n}  // namespace\n"
      << "namespace orvi::app {\norvi::shell::AssetSet embedded_assets() {\n"
      << "  return orvi::shell::AssetSet(kAssets, " << files.size() << ");\n}\n}\n";
  std::ofstream(out_path, std::ios::binary) << out.str();
  std::cout << "embedded " << files.size() << " interface files from " << dir << "\n";
  return 0;
}

// The side of a square PNG image, from its header; throws for anything else.
unsigned png_side(const fs::path& path, const std::vector<std::uint8_t>& png) {
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto word = [&](std::size_t at) {
    return unsigned(png[at]) << 24 | unsigned(png[at + 1]) << 16 | unsigned(png[at + 2]) << 8 |
           unsigned(png[at + 3]);
  };
  if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()) ||
      word(16) != word(20) || word(16) == 0)
    throw std::runtime_error(path.string() + " is not a square PNG image");
  return word(16);
}

int embed_config(const fs::path& out_path, const fs::path& app, const fs::path& grants,
                 const fs::path& icon, const std::vector<fs::path>& pngs) {
  std::ostringstream out;
  out << "// Generated from config/; do not edit.\n#include <cstdint>\n"
         "#include \"shell/config_data.hpp\"\nnamespace orvi::shell::config_data {\n";
  for (auto [name, path] : {std::pair{"kAppJson", app}, std::pair{"kGrantsJson", grants}}) {
    auto bytes = read_file(path);
    std::string text(bytes.begin(), bytes.end());
    // A configuration that is not JSON fails the build, not the program's start.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
      throw std::runtime_error(path.string() + " is not a JSON object");
    out << "const char* const " << name << " = " << quoted(parsed.dump()) << ";\n";
  }
  auto pixels = read_file(icon);
  if (pixels.size() != 32 * 32 * 4) throw std::runtime_error(icon.string() + " is not 32x32 RGBA");
  write_array(out, "kIconRgbaData", pixels);
  out << "const std::span<const std::uint8_t> kIconRgba(kIconRgbaData, " << pixels.size() << ");\n";
  std::ostringstream table;
  table << "const IconFile kIconFileTable[] = {";
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    auto bytes = read_file(pngs[i]);
    const std::string name = "kIconPng" + std::to_string(i);
    write_array(out, name, bytes);
    table << "{" << png_side(pngs[i], bytes) << ", {" << name << ", " << bytes.size() << "}},";
  }
  if (pngs.empty()) table << "{0, {}}";
  out << table.str() << "};\nconst std::span<const IconFile> kIconFiles(kIconFileTable, "
      << pngs.size() << ");\n}\n";
  std::ofstream(out_path, std::ios::binary) << out.str();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  try {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "assets" && argc == 4) return embed_assets(argv[2], argv[3]);
    if (mode == "config" && argc >= 6)
      return embed_config(argv[2], argv[3], argv[4], argv[5], {argv + 6, argv + argc});
    std::cerr << "usage: embed assets OUT DIR | embed config OUT APP GRANTS ICON [PNG...]\n";
  } catch (const std::exception& e) {
    std::cerr << "embed: " << e.what() << "\n";
  }
  return 1;
}
