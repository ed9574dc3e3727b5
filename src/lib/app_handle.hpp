#pragma once
#include "common/state_registry.hpp"

namespace orvi::app {
// What a command may ask of the running application: its managed states and an exit.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual StateRegistry& states() = 0;
  // Queues an end of the window loop with this code; false when the loop has already stopped.
  virtual bool request_exit(int code) = 0;
  // Runs the shell's clean-up and ends the process at once.
  [[noreturn]] virtual void exit_now(int code) = 0;
  template <class T>
  T& state() {
    return states().get<T>();
  }
};
}  // namespace orvi::app
