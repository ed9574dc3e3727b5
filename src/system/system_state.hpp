#pragma once
#include <mutex>

namespace orvi::system {
// The system-information snapshot (processes, CPU, memory), behind one lock.
struct SystemState {
  std::mutex lock;
};
}  // namespace orvi::system
