#include "shell/task_threads.hpp"

#include <utility>

namespace tarnwick::shell {

TaskThreads::TaskThreads(unsigned count) : count_(count) {}

TaskThreads::~TaskThreads() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  ready_.notify_all();
  // A task that is still running may give one more, and a thread started for it is joined too.
  while (!threads_.empty()) {
    std::vector<std::thread> threads = std::exchange(threads_, {});
    lock.unlock();
    for (std::thread& thread : threads) thread.join();
    lock.lock();
  }
}

void TaskThreads::push(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // The first task starts the threads.
    if (!started_) {
      started_ = true;
      for (unsigned i = 0; i < count_; ++i) threads_.emplace_back([this] { work(); });
    }
  }
  ready_.notify_one();
}

void TaskThreads::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;  // stopping, and every task given has been taken
    std::move_only_function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task that throws ends alone; a request it held is answered as it is destroyed.
    }
    task = nullptr;  // what the task holds goes now, outside the lock: it may answer a request
    lock.lock();
  }
}

}  // namespace tarnwick::shell
