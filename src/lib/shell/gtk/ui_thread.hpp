// Hands work to the GTK main loop, which runs on the user-interface thread.
#pragma once

#include <glib.h>

#include <functional>
#include <thread>

namespace tarnwick::shell::gtk {

// The thread that runs the main loop; set once, before the loop starts.
inline std::thread::id ui_thread_id;

// Runs `work` now on the user-interface thread, else queues it there. Queued work runs
// in the order it was queued.
inline void run_on_ui(std::function<void()> work) {
  if (std::this_thread::get_id() == ui_thread_id) return work();
  auto* queued = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tarnwick::shell::gtk
