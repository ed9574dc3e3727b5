/*
 * Builds the system state over a reader, refreshing memory, processor and processes once at
 * creation, and gives fixed or numbered names to processes listed without one.
 */
#include "system/system_state.hpp"

namespace orvi::system {
std::string unnamed_process_name(int pid) {
  if (pid == 0) return "Idle";
  if (pid == 4) return "System";
  return "<no name> Process " + std::to_string(pid);
}

SystemState::SystemState() : SystemState(make_system_reader()) {}

SystemState::SystemState(std::unique_ptr<SystemReader> reader) : snapshot(std::move(reader)) {
  snapshot->refresh_memory();
  snapshot->refresh_cpu();
  snapshot->refresh_processes();
}
}  // namespace orvi::system
