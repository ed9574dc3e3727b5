#include <cstdint>
#include <cstdlib>

#include "discord/activity_payload.hpp"

// Any JSON document reads as a payload or yields a non-empty message; nothing crashes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = nlohmann::json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) return 0;
  auto payload = orvi::discord::read_activity_payload(value);
  if (!payload && payload.error().empty()) std::abort();
  return 0;
}
