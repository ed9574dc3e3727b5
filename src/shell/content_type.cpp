/*
 * Maps a path's last extension to a content type through a case-insensitive lookup in a fixed
 * table, falling back to application/octet-stream.
 */
#include <algorithm>
#include <string_view>

#include "shell/asset_table.hpp"

namespace orvi::shell {
std::string_view content_type_for(std::string_view path) {
  struct Row {
    std::string_view extension, type;
  };
  static constexpr Row kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},
      {".json", "application/json"}, {".map", "application/json"},
      {".svg", "image/svg+xml"},     {".png", "image/png"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".webp", "image/webp"},
      {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
      {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".otf", "font/otf"},          {".wasm", "application/wasm"},
      {".txt", "text/plain"},        {".webmanifest", "application/manifest+json"},
  };
  // Only the last path segment is searched, so a dot in a folder name does not count: "a.b/file"
  // has no extension.
  auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // The extension, taken from the last dot, is lowered in ASCII only. "Logo.PNG" gives ".png" and
  // image/png, while "x.tar.gz" gives ".gz" and the fallback.
  std::string ext(name.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  for (const auto& row : kTypes)
    if (row.extension == ext) return row.type;
  return "application/octet-stream";
}
}  // namespace orvi::shell
