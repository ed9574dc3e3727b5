#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "common/command_result.hpp"
#include "lib/app_handle.hpp"

namespace orvi::app {
using RawBytes = std::vector<std::uint8_t>;
using ArgumentBody = std::variant<nlohmann::json, RawBytes>;

// One page invocation as the shell hands it over. `respond` is called exactly once.
struct CommandRequest {
  std::string name;
  ArgumentBody body;
  AppHandle& app;
  std::function<void(CommandResult)> respond;
};
}  // namespace orvi::app
