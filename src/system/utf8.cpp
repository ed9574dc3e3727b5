/*
 * Validity check and repair both step through the text with walk, which uses utf8_step one piece
 * at a time, so they agree on where each ill-formed sequence starts and ends; ascii_iequals is a
 * separate byte-wise comparison.
 */
#include "system/utf8.hpp"

#include "common/utf8.hpp"

namespace orvi::system {
namespace {
// Calls `piece(start, length, well_formed)` for each code point or ill-formed sequence.
template <class F>
void walk(std::string_view text, F&& piece) {
  for (size_t i = 0; i < text.size();) {
    const Utf8Step step = utf8_step(text, i);
    piece(i, step.length, step.well_formed);
    // The loop ends only if each step's length is at least one.
    i += step.length;
  }
}
}  // namespace

bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  walk(text, [&](size_t, size_t, bool ok) { valid = valid && ok; });
  return valid;
}

std::string to_valid_utf8(std::string_view text) {
  // Valid input is copied as a whole; only bad input is rebuilt piece by piece, so it is walked
  // twice.
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  walk(text, [&](size_t start, size_t length, bool ok) {
    if (ok) {
      out.append(text.substr(start, length));
    } else {
      // Each ill-formed piece, however many bytes long, becomes one replacement sequence.
      out += "\xEF\xBF\xBD";
    }
  });
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}
}  // namespace orvi::system
