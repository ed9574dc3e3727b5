#include "system/system_state.hpp"

namespace orvi::system {
SystemState::SystemState() : SystemState(std::make_unique<ProcSystemReader>()) {}

SystemState::SystemState(std::unique_ptr<SystemReader> reader) : snapshot(std::move(reader)) {
  snapshot->refresh_memory();
  snapshot->refresh_cpu();
  snapshot->refresh_processes();
}
}  // namespace orvi::system
