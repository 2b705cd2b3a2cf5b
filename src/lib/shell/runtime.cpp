#include "shell/runtime.hpp"

#include <algorithm>
#include <thread>

#include "shell/task_threads.hpp"

namespace tarnwick::shell {

void spawn_task(std::move_only_function<void()> task) {
  // One worker a core. The process ends without joining the workers, so the runtime is never
  // destroyed.
  static TaskThreads* runtime = new TaskThreads(std::max(1u, std::thread::hardware_concurrency()));
  runtime->push(std::move(task));
}

}  // namespace tarnwick::shell
