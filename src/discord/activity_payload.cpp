/*
 * Turns a JSON value into an ActivityPayload, accepting either an object keyed by field name or an
 * array holding the fields in a fixed order, and words its errors like the JSON reader (for
 * example "invalid type: null, expected a sequence"). read_activity_payload maps each key or
 * position to a Field, and read_field picks the reader for that field's type. read_text,
 * read_integer and read_buttons return the value or a message, and assign stores the value or
 * passes the message up. describe_json_kind, float_text, quoted and integer_text render the
 * offending value inside those messages.
 */
#include "discord/activity_payload.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvi::discord {
namespace {
using nlohmann::json;
using Message = std::string;

// A float as the JSON reader shows it: the shortest digits that read back, in plain
// decimal, always with a decimal point ("2.0", "0.0001", "1e300" written out in full).
std::string float_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  std::array<char, 400> buf{};
  // Fixed notation with no precision gives the shortest digits that read back; the 400-byte buffer
  // leaves room for the largest finite double written out in full.
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::fixed);
  std::string s(buf.data(), ec == std::errc{} ? end : buf.data());
  // 2.0 comes out of to_chars as "2" and gets ".0" here, while "0.0001" already has its point.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

// A text in double quotes with the reader's escapes.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string integer_text(const json& v) {
  // Unsigned values are read as uint64, so a number above the int64 range prints as itself instead
  // of wrapping.
  return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>())
                                : std::to_string(v.get<std::int64_t>());
}

Message missing_field(std::string_view field) {
  return fmt::format("missing field `{}`", field);
}

Message invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

expected<std::optional<std::string>, Message> read_text(const json& v) {
  // Null means the field is absent; anything else that is not a string, such as a number, is a
  // type error.
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) return unexpected(invalid_type_message(v, "a string"));
  return v.get<std::string>();
}

template <class Int>
expected<std::optional<Int>, Message> read_integer(const json& v, std::string_view width) {
  if (v.is_null()) return std::nullopt;
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    // The comparison is done in unsigned, so 3000000000 read as i32 gives "invalid value: integer
    // `3000000000`, expected i32" instead of wrapping.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return unexpected(fmt::format("invalid value: integer `{}`, expected {}", u, width));
    return static_cast<Int>(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<std::int64_t>();
    // Negative values land here; the range check matters for i32, where -3000000000 is refused.
    if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max())
      return unexpected(fmt::format("invalid value: integer `{}`, expected {}", i, width));
    return static_cast<Int>(i);
  }
  // Floats are refused even when whole: 2.0 gives "invalid type: floating point `2.0`, expected
  // i32".
  return unexpected(invalid_type_message(v, width));
}

expected<std::string, Message> read_required_text(const json& v) {
  if (!v.is_string()) return unexpected(invalid_type_message(v, "a string"));
  return v.get<std::string>();
}

expected<ActivityButton, Message> read_button(const json& v) {
  if (v.is_object()) {
    std::optional<std::string> label, url;
    for (const auto& [key, member] : v.items()) {
      // Other keys are ignored; a JSON object holds each key at most once, so neither field is set
      // twice.
      if (key != "label" && key != "url") continue;
      auto text = read_required_text(member);
      if (!text) return unexpected(text.error());
      (key == "label" ? label : url) = std::move(*text);
    }
    if (!label) return unexpected(missing_field("label"));
    if (!url) return unexpected(missing_field("url"));
    return ActivityButton{std::move(*label), std::move(*url)};
  }
  if (v.is_array()) {
    constexpr std::string_view kExpected = "struct ActivityButton with 2 elements";
    // Too few elements are caught before the elements are read, too many only after, so ["a", 1,
    // "x"] reports the type of 1 instead of the length.
    if (v.size() < 2) return unexpected(invalid_length(v.size(), kExpected));
    auto label = read_required_text(v[0]);
    if (!label) return unexpected(label.error());
    auto url = read_required_text(v[1]);
    if (!url) return unexpected(url.error());
    if (v.size() > 2) return unexpected(invalid_length(v.size(), "fewer elements in array"));
    return ActivityButton{std::move(*label), std::move(*url)};
  }
  return unexpected(invalid_type_message(v, "struct ActivityButton"));
}

expected<std::vector<ActivityButton>, Message> read_buttons(const json& v) {
  if (!v.is_array()) return unexpected(invalid_type_message(v, "a sequence"));
  std::vector<ActivityButton> buttons;
  buttons.reserve(v.size());
  // The first bad element ends the read with its message; no partial list is returned.
  for (const auto& element : v) {
    auto button = read_button(element);
    if (!button) return unexpected(button.error());
    buttons.push_back(std::move(*button));
  }
  return buttons;
}

enum class Field : int {
  details,
  state,
  large_image,
  large_text,
  small_image,
  small_text,
  buttons,
  start_timestamp,
  end_timestamp,
  party_size,
  party_max
};
// Must equal the number of Field values. kKeys and the array form both follow Field's order: index
// i is the key kKeys[i] and array element i.
constexpr int kFieldCount = 11;
constexpr std::array<std::string_view, kFieldCount> kKeys = {
    "details", "state",          "largeImage",   "largeText", "smallImage", "smallText",
    "buttons", "startTimestamp", "endTimestamp", "partySize", "partyMax"};

template <class T, class E>
std::optional<Message> assign(T& target, expected<T, E>&& result) {
  // On failure the target is left unchanged and the message is moved out.
  if (!result) return std::move(result.error());
  target = std::move(*result);
  return std::nullopt;
}

// Reads one field's value into the payload; a message on failure.
std::optional<Message> read_field(ActivityPayload& p, Field field, const json& v) {
  // Every field except buttons takes null as absent; buttons must be an array.
  switch (field) {
    case Field::details:
      return assign(p.details, read_text(v));
    case Field::state:
      return assign(p.state, read_text(v));
    case Field::large_image:
      return assign(p.large_image, read_text(v));
    case Field::large_text:
      return assign(p.large_text, read_text(v));
    case Field::small_image:
      return assign(p.small_image, read_text(v));
    case Field::small_text:
      return assign(p.small_text, read_text(v));
    case Field::buttons:
      return assign(p.buttons, read_buttons(v));
    case Field::start_timestamp:
      return assign(p.start_timestamp, read_integer<std::int64_t>(v, "i64"));
    case Field::end_timestamp:
      return assign(p.end_timestamp, read_integer<std::int64_t>(v, "i64"));
    case Field::party_size:
      return assign(p.party_size, read_integer<std::int32_t>(v, "i32"));
    case Field::party_max:
      return assign(p.party_max, read_integer<std::int32_t>(v, "i32"));
  }
  return std::nullopt;
}
}  // namespace

std::string describe_json_kind(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", integer_text(v));
    case json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(v.get<double>()));
    case json::value_t::string:
      return "string " + quoted(v.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      return "unit value";
  }
  // Covers a type value outside the listed ones, using the same words as a discarded value.
  return "unit value";
}

std::string invalid_type_message(const json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json_kind(v), expected);
}

expected<ActivityPayload, std::string> read_activity_payload(const json& value) {
  ActivityPayload payload;
  if (value.is_object()) {
    bool buttons_seen = false;
    // nlohmann's object keeps its members in ascending byte order of their keys.
    for (const auto& [key, member] : value.items()) {
      // Each key is matched against the eleven names; keys that match none are skipped without
      // error.
      for (int i = 0; i < kFieldCount; ++i) {
        if (kKeys[i] != key) continue;
        // Because keys come in byte order, the first failing field in that order is the one
        // reported: a bad "details" is reported before a bad "state".
        if (auto failure = read_field(payload, static_cast<Field>(i), member))
          return unexpected(std::move(*failure));
        buttons_seen = buttons_seen || static_cast<Field>(i) == Field::buttons;
        break;
      }
    }
    // buttons is the only required key, and it is checked only after every present field has been
    // read, so a type error elsewhere is reported ahead of it.
    if (!buttons_seen) return unexpected(missing_field("buttons"));
    return payload;
  }
  if (value.is_array()) {
    for (int i = 0; i < kFieldCount; ++i) {
      // A short array fails at its first missing index, after the earlier elements have been read,
      // so a bad element 0 in a three-element array is reported instead of the length.
      if (static_cast<std::size_t>(i) >= value.size())
        return unexpected(invalid_length(value.size(), "struct ActivityPayload with 11 elements"));
      if (auto failure = read_field(payload, static_cast<Field>(i), value[i]))
        return unexpected(std::move(*failure));
    }
    // Extra elements are reported only after all eleven have been read.
    if (value.size() > kFieldCount)
      return unexpected(invalid_length(value.size(), "fewer elements in array"));
    return payload;
  }
  return unexpected(invalid_type_message(value, "struct ActivityPayload"));
}
}  // namespace orvi::discord
