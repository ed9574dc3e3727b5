/*
 * Writes JSON text by walking the value recursively. Arrays and objects are rebuilt here so that
 * every nested float goes through `append_number`. Every other type is written by `dump`. Object
 * keys keep their insertion order, and invalid UTF-8 in strings or keys is replaced, not thrown.
 */
#include "common/json_text.hpp"

#include <charconv>
#include <cmath>

namespace orvi {
namespace {
void append_number(std::string& out, double value) {
  // JSON has no form for NaN or infinity, so they are written as null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[32];
  // to_chars with no precision writes the shortest text that reads back as the same double. The
  // longest such text is 24 characters, so 32 is always enough.
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void append(std::string& out, const nlohmann::ordered_json& value) {
  constexpr auto kReplace = nlohmann::ordered_json::error_handler_t::replace;
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::number_float:
      append_number(out, value.get<double>());
      break;
    case nlohmann::ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        append(out, item);
      }
      out += ']';
      break;
    }
    case nlohmann::ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        // Keys are dumped as JSON strings so that quotes and escapes match what `dump` would
        // write.
        out += nlohmann::ordered_json(key).dump(-1, ' ', false, kReplace);
        out += ':';
        append(out, item);
      }
      out += '}';
      break;
    }
    default:
      out += value.dump(-1, ' ', false, kReplace);
  }
}
}  // namespace

std::string json_text(const nlohmann::ordered_json& value) {
  std::string out;
  append(out, value);
  return out;
}
}  // namespace orvi
