/*
 * Queues tasks onto GLib's default main loop.
 */
#include "shell/main_thread.hpp"

#include <glib.h>

namespace orvi::shell {
void post_to_main(std::function<void()> task) {
  using Task = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<Task*>(p))();
        // Removing the source after its one run makes GLib call the destroy notify, which frees
        // the heap task.
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer p) { delete static_cast<Task*>(p); });
}
}  // namespace orvi::shell
