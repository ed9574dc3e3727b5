#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace orvi {
// Compact JSON text of a command result, as `dump()` writes it except for numbers with a
// fraction: those are written as the shortest text that reads back as the same value.
// `dump()` cannot do this: its double writer sometimes needs more digits than the shortest
// ("86.53369000000001" for the float 86.53369, which `float_json` stores as 86.53369).
std::string json_text(const nlohmann::ordered_json& value);
}  // namespace orvi
