#include "shell/runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick::shell {
namespace {

void run_guarded(std::move_only_function<void()>& task) {
  try {
    task();
  } catch (...) {
    // A task that throws ends alone; a request it held is answered as it is destroyed.
  }
}

class Runtime {
 public:
  Runtime() {
    unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      std::thread([this] { work(); }).detach();
    }
  }

  void push(std::move_only_function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::move_only_function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      run_guarded(task);
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::move_only_function<void()>> queue_;
};

}  // namespace

void spawn_task(std::move_only_function<void()> task) {
  // The process ends without joining the workers, so the runtime is never destroyed.
  static Runtime* runtime = new Runtime();
  runtime->push(std::move(task));
}

void spawn_own_thread(std::move_only_function<void()> task) {
  std::thread([task = std::move(task)]() mutable { run_guarded(task); }).detach();
}

}  // namespace tarnwick::shell
