#include "shell/task_threads.hpp"

#include <thread>

namespace tarnwick::shell {

TaskThreads::TaskThreads(unsigned count) {
  for (unsigned i = 0; i < count; ++i) std::thread([this] { work(); }).detach();
}

void TaskThreads::push(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskThreads::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return !queue_.empty(); });
    std::move_only_function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task that throws ends alone; a request it held is answered as it is destroyed.
    }
    lock.lock();
  }
}

}  // namespace tarnwick::shell
