/*
 * Checks an event name against one character rule and builds the error text for a name that breaks
 * it; the two functions share no state.
 */
#include "shell/event_name.hpp"

#include <fmt/format.h>
#include <glib.h>

namespace orvi::shell {
bool valid_event_name(std::string_view name) {
  if (name.empty() || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    return false;
  // Steps by UTF-8 characters, not bytes, so a two-byte letter such as 'é' is tested as one code
  // point.
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (!(g_unichar_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

std::string invalid_event_name(std::string_view name) {
  return fmt::format(
      "invalid event name `{}`: only letters, digits, '-', '/', ':' and '_' are allowed", name);
}
}  // namespace orvi::shell
