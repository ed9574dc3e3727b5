#pragma once
#include <memory>
#include <mutex>

#include "system/system_reader.hpp"

namespace orvi::system {
// The system-information snapshot (processes, CPU, memory), behind one lock. Creation
// refreshes every part, so the next processor refresh already yields a usage.
struct SystemState {
  SystemState();  // over the running system
  explicit SystemState(std::unique_ptr<SystemReader> reader);

  std::mutex lock;
  std::unique_ptr<SystemReader> snapshot;
};
}  // namespace orvi::system
