#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "common/expected.hpp"

namespace orvi {
// What a command answers: a JSON value (null when there is nothing to return) or the
// human-readable error text that rejects the page's promise. Ordered, because some results
// (the system figures) fix the order of their keys.
using CommandResult = expected<nlohmann::ordered_json, std::string>;

inline CommandResult command_error(std::string text) {
  return unexpected(std::move(text));
}
}  // namespace orvi
