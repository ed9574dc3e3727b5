#pragma once
#include <string_view>

namespace orvi::shell {
// Event names: letters and digits of any script, '-', '/', ':' and '_'; not empty.
bool valid_event_name(std::string_view name);
}  // namespace orvi::shell
