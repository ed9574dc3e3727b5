#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvi::shell {
// The script injected at document start into pages of our origin: defines the frozen
// `window.__ORVI__` and keeps the per-run invoke key in its closure.
// `render` is "software" or "gpu", read by the page before its first render; `storage` is
// what the shell found of the data folder, read by the page before its stores load.
std::string bridge_script(std::string_view invoke_key, std::string_view render,
                          const nlohmann::json& storage = nullptr);
// The call that hands an event to the page's listeners.
std::string event_script(std::string_view event, const nlohmann::json& payload);
}  // namespace orvi::shell
