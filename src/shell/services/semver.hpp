#pragma once
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.hpp"

namespace orvi::shell::services {
// A semantic version (major.minor.patch[-pre.release][+build]); build metadata is kept but
// takes no part in ordering.
struct Semver {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;
  std::string build;
};

expected<Semver, std::string> parse_semver(std::string_view text);
std::strong_ordering compare_semver(const Semver& a, const Semver& b);
}  // namespace orvi::shell::services
