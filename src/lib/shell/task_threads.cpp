#include "shell/task_threads.hpp"

#include <thread>

namespace tarnwick::shell {

TaskThreads::TaskThreads(unsigned count, bool grow) : grow_(grow) {
  for (unsigned i = 0; i < count; ++i) start_thread();
}

void TaskThreads::start_thread() {
  std::thread([this] { work(); }).detach();
}

void TaskThreads::push(std::move_only_function<void()> task) {
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // Every idle thread has a task waiting for it already: one more thread takes this one.
    if (grow_ && queue_.size() > idle_) {
      start = true;
      ++idle_;  // counted as idle from now, so that the next push sees it
    }
  }
  if (start) start_thread();
  ready_.notify_one();
}

void TaskThreads::work() {
  std::unique_lock lock(mutex_);
  if (!grow_) ++idle_;
  for (;;) {
    ready_.wait(lock, [this] { return !queue_.empty(); });
    std::move_only_function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    --idle_;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task that throws ends alone; a request it held is answered as it is destroyed.
    }
    lock.lock();
    ++idle_;
  }
}

}  // namespace tarnwick::shell
