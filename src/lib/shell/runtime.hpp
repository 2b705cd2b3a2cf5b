// The asynchronous task runtime: one worker thread per processor, started by the first task.
// Nothing cancels a task. A task that throws ends without taking its worker with it.
//
// The HTTP plugin's requests, which wait on an outside party the page chose, do not run here
// but on the plugin's own transfer thread (http_transfers.hpp), so that no number of such
// waits holds up a download, a switch or the loader's install on the workers.
//
// The program makes it once and hands it to what gives it tasks; it keeps it for as long as
// tasks may come. Destroying it waits for its tasks to end.
#pragma once

#include <functional>

#include "shell/task_threads.hpp"

namespace tarnwick::shell {

class TaskRuntime {
 public:
  TaskRuntime();
  void spawn_task(std::move_only_function<void()> task);

 private:
  TaskThreads workers_;
};

}  // namespace tarnwick::shell
