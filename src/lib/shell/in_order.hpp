// One queue of tasks run one after another, in the order in which they were given, on a thread
// of its own: commands that must see each other's changes in the order of their requests run
// there, off the user-interface thread. The program makes it once and hands it to the
// commands; destroying it waits for its tasks to end.
#pragma once

#include <functional>

#include "shell/task_threads.hpp"

namespace tarnwick::shell {

class InOrder {
 public:
  InOrder();
  // Runs `task` after every task given before it has ended. The thread starts with the first
  // task.
  void spawn_in_order(std::move_only_function<void()> task);

 private:
  TaskThreads queue_;
};

}  // namespace tarnwick::shell
