#include "lib/start.hpp"

namespace {
// The executable's entry: reads no arguments, hands everything to the start function.
[[noreturn]] void launch() {
  orvi::app::run();
}
}  // namespace

int main() {
  launch();
}
