#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "common/expected.hpp"

namespace orvi::discord {
// Our own process id as the operating system reports it, read anew at each call.
std::uint32_t own_process_id();
// Fills `out` from the operating system's random source, or says why it can't.
expected<void, std::string> fill_random(std::span<std::uint8_t> out);
}  // namespace orvi::discord
