#pragma once
#include <string>
#include <string_view>

namespace orvi::shell {
// Event names: letters and digits of any script, '-', '/', ':' and '_'; not empty.
bool valid_event_name(std::string_view name);
// The one text of that rule broken: "invalid event name `<name>`: only letters, ...".
std::string invalid_event_name(std::string_view name);
}  // namespace orvi::shell
