/*
 * Parses semantic version text into Semver and orders two versions. Parsing first peels off build
 * metadata after the first '+', then the pre-release after the first '-' in what remains, then
 * requires exactly three numeric core parts. compare_semver compares the core numbers, then the
 * pre-release identifiers, and ignores build.
 */
#include "shell/services/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace orvi::shell::services {
namespace {
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}
// Numbers have no leading zero (except "0" itself) and must fit in 64 bits.
bool parse_number(std::string_view s, std::uint64_t& out) {
  // "0" passes and "01" fails. from_chars reports out of range for anything above 2^64-1, such as
  // "18446744073709551616".
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  // Empty parts are kept: "1..2" gives {"1","","2"}. The identifier and number checks then reject
  // the empty one.
  for (std::size_t at; (at = s.find(sep)) != std::string_view::npos; s.remove_prefix(at + 1)) {
    parts.push_back(s.substr(0, at));
  }
  parts.push_back(s);
  return parts;
}
}  // namespace

expected<Semver, std::string> parse_semver(std::string_view text) {
  auto fail = [&] { return unexpected("not a semantic version: \"" + std::string(text) + "\""); };
  Semver v;
  std::string_view rest = text;
  // '+' is handled first so that a hyphen inside build metadata, as in "1.0.0+a-b", is not read as
  // a pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = rest.substr(plus + 1);
    for (auto id : split(build, '.')) {
      if (!identifier_chars(id)) return fail();
    }
    v.build = build;
    rest = rest.substr(0, plus);
  }
  // Only the first '-' starts the pre-release, and later hyphens stay in the identifiers:
  // "1.0.0-rc-1" gives prerelease {"rc-1"}.
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      // Only all-digit identifiers are barred from leading zeros: "01" fails but "0a" passes.
      if (!identifier_chars(id) || (all_digits(id) && id.size() > 1 && id[0] == '0')) return fail();
      v.prerelease.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) ||
      !parse_number(core[2], v.patch)) {
    return fail();
  }
  return v;
}

std::strong_ordering compare_semver(const Semver& a, const Semver& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      c != 0) {
    return c;
  }
  // A pre-release sorts before its release.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // If only one side is empty, false <=> true is less, so the side with a pre-release sorts
    // first: "1.0.0-rc" < "1.0.0". If both are empty they are equal.
    return a.prerelease.empty() <=> b.prerelease.empty();
  }
  for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const auto &x = a.prerelease[i], &y = b.prerelease[i];
    bool xn = all_digits(x), yn = all_digits(y);
    std::strong_ordering c = std::strong_ordering::equal;
    if (xn && yn) {
      // With no leading zeros, a longer digit string is the larger number: "9" < "10" by length.
      // Equal lengths compare as text, so huge identifiers never need parsing.
      c = x.size() != y.size() ? x.size() <=> y.size() : x.compare(y) <=> 0;  // no leading zeros
    } else if (xn != yn) {
      // All-digit identifiers sort before alphanumeric ones.
      c = xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = x.compare(y) <=> 0;
    }
    if (c != 0) return c;
  }
  // When all shared identifiers are equal, the one with more identifiers sorts later: "alpha" <
  // "alpha.1".
  return a.prerelease.size() <=> b.prerelease.size();
}
}  // namespace orvi::shell::services
