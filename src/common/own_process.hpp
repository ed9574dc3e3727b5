#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvi {
// Our own arguments as the kernel keeps them (NUL-separated in /proc/self/cmdline).
inline std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  for (std::string::size_type at = 0; at < all.size();) {
    auto end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return args;
}
}  // namespace orvi
