#pragma once
#include <string>
#include <string_view>

namespace orvi::shell {
// 32 random bytes from the kernel as 64 hex digits; made once per run.
std::string make_invoke_key();
// Compares in time that depends only on the lengths, so a page cannot probe the key.
bool keys_equal(std::string_view a, std::string_view b);
}  // namespace orvi::shell
