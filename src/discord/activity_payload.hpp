#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/expected.hpp"

namespace orvi::discord {
struct ActivityButton {
  std::string label;
  std::string url;
  bool operator==(const ActivityButton&) const = default;
};

// The page's description of one activity card; read from the `payload` argument.
struct ActivityPayload {
  std::optional<std::string> details;
  std::optional<std::string> state;
  std::optional<std::string> large_image;
  std::optional<std::string> large_text;
  std::optional<std::string> small_image;
  std::optional<std::string> small_text;
  std::vector<ActivityButton> buttons;
  std::optional<std::int64_t> start_timestamp;
  std::optional<std::int64_t> end_timestamp;
  std::optional<std::int32_t> party_size;
  std::optional<std::int32_t> party_max;
  bool operator==(const ActivityPayload&) const = default;
};

// Reads the object form or the eleven-element array form; the error is the JSON
// reader's message ("missing field `buttons`", "invalid type: null, expected a sequence", ...).
expected<ActivityPayload, std::string> read_activity_payload(const nlohmann::json& value);

// The JSON reader's words for a value's kind, as used in "invalid type: {}, expected {}".
std::string describe_json_kind(const nlohmann::json& value);
std::string invalid_type_message(const nlohmann::json& value, std::string_view expected);
}  // namespace orvi::discord
