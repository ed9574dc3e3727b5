/*
 * Builds a string by filling each "{}" in the pattern with the next argument, in order. The fold
 * expression alternates between copying pattern text up to the next placeholder and appending one
 * argument. Arguments beyond the placeholders are appended at the end. With too few arguments, the
 * leftover "{}" stay as literal text. For example, format("a{}b{{}}", 1) gives "a1b{}".
 */
#pragma once
// g++ 12 ships no <format>; our texts only ever need "{}" placeholders filled in order,
// plus "{{" and "}}" for literal braces.
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvi {
namespace detail {
inline void append_arg(std::string& out, std::string_view s) { out += s; }
inline void append_arg(std::string& out, const char* s) { out += s; }
inline void append_arg(std::string& out, const std::string& s) { out += s; }
inline void append_arg(std::string& out, char c) { out += c; }
inline void append_arg(std::string& out, bool b) { out += b ? "true" : "false"; }
// bool and char are excluded so they use their own overloads and print as words and characters,
// not numbers.
template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>)
void append_arg(std::string& out, I i) {
  out += std::to_string(i);
}
template <std::floating_point F>
void append_arg(std::string& out, F f) {
  // std::to_string writes six decimal places, so 1.5 becomes "1.500000".
  out += std::to_string(f);
}

inline void format_from(std::string& out, std::string_view& pattern, bool placeholder_wanted) {
  while (!pattern.empty()) {
    // Doubled braces are checked before "{}", so "{{}" produces "{}" and does not take an
    // argument.
    if (pattern.starts_with("{{")) {
      out += '{';
      pattern.remove_prefix(2);
    } else if (pattern.starts_with("}}")) {
      out += '}';
      pattern.remove_prefix(2);
    } else if (placeholder_wanted && pattern.starts_with("{}")) {
      pattern.remove_prefix(2);
      return;
    } else {
      out += pattern.front();
      pattern.remove_prefix(1);
    }
  }
}
}  // namespace detail

template <class... Args>
std::string format(std::string_view pattern, const Args&... args) {
  std::string out;
  // A rough guess of 16 characters per argument, meant to avoid most reallocations.
  out.reserve(pattern.size() + 16 * sizeof...(Args));
  ((detail::format_from(out, pattern, true), detail::append_arg(out, args)), ...);
  detail::format_from(out, pattern, false);
  return out;
}
}  // namespace orvi
