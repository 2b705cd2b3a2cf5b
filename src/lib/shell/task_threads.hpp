// Threads that run the tasks of one queue in the order given, each task on the first thread
// that is free. The threads start with the first task. Its owner keeps it while tasks may come:
// destroying it waits for every task given to end, then joins the threads, so that none of them
// ends while the process exits (its clean-up would race the process's own). A task that throws
// ends without taking its thread with it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick::shell {

class TaskThreads {
 public:
  // `count` threads.
  explicit TaskThreads(unsigned count);
  ~TaskThreads();
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  void push(std::move_only_function<void()> task);

 private:
  void work();

  const unsigned count_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::move_only_function<void()>> queue_;
  std::vector<std::thread> threads_;  // under mutex_
  bool started_ = false;              // whether the first task has started the threads
  bool stopping_ = false;             // set by the destructor: threads end once the queue is empty
};

}  // namespace tarnwick::shell
