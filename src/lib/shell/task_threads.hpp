// Threads that run the tasks of one queue in the order given, each task on the first thread
// that is free. Detached: the process ends without joining them. A task that throws ends
// without taking its thread with it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tarnwick::shell {

class TaskThreads {
 public:
  // `count` threads. Threads never end: one that ended while the process exits would race its
  // own clean-up with the end of the process.
  explicit TaskThreads(unsigned count);
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  void push(std::move_only_function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::move_only_function<void()>> queue_;
};

}  // namespace tarnwick::shell
