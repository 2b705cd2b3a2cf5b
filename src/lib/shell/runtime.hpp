// The asynchronous task runtime: one worker thread per processor, started by the first task.
// Nothing cancels a task. A task that throws ends without taking its worker with it.
//
// Work that waits on an outside party the page chose (the HTTP plugin's requests) runs on a
// thread of its own instead, so that no number of such waits holds up a download, a switch or
// the loader's install on the workers.
//
// The program makes each once and hands it to what gives it tasks; it keeps them for as long
// as tasks may come. Destroying one waits for its tasks to end.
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

// The HTTP plugin's threads.
class OwnThreads {
 public:
  OwnThreads();
  // Runs `task` at once on a thread of its own (one that is free, or a new one): it never waits
  // for another task. A throw ends that task alone.
  void spawn_own_thread(std::move_only_function<void()> task);

 private:
  TaskThreads threads_;
};

}  // namespace tarnwick::shell
