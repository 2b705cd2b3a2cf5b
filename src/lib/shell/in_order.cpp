#include "shell/in_order.hpp"

#include "shell/task_threads.hpp"

namespace tarnwick::shell {

void spawn_in_order(std::move_only_function<void()> task) {
  // One thread, so each task starts only once the one before it has ended. Never destroyed:
  // the process ends without joining it.
  static TaskThreads* queue = new TaskThreads(1);
  queue->push(std::move(task));
}

}  // namespace tarnwick::shell
