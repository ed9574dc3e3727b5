/*
 * Subtracts two timespecs into whole milliseconds, borrowing a second when nanoseconds go negative
 * and giving 0 when end precedes start.
 */
#include "system/ping.hpp"

namespace orvi::system {
uint64_t elapsed_ms(const timespec& start, const timespec& end) {
  int64_t seconds = end.tv_sec - start.tv_sec;
  int64_t nanos = end.tv_nsec - start.tv_nsec;
  // Example: 2.1 s to 3.0 s gives 0 s and -100000000 ns, which becomes 0 s and 900000000 ns, so
  // 900 ms.
  if (nanos < 0) {
    --seconds;
    nanos += 1'000'000'000;
  }
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * 1000 + static_cast<uint64_t>(nanos) / 1'000'000;
}
}  // namespace orvi::system
