#pragma once
#include <functional>

namespace orvi::shell {
// Runs `task` on the main loop (GLib's default context) as an idle source of its own, in
// the order posted, from any thread. Never on the calling thread, not even once the loop
// has stopped: g_main_context_invoke would run it right there whenever the caller can take
// the context, and the tasks hold objects of the web view.
void post_to_main(std::function<void()> task);
}  // namespace orvi::shell
