// The driver's user-interface thread: a queue of work that one thread runs in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tarnwick::bridge {

class UiLoop {
 public:
  UiLoop() : owner_(std::this_thread::get_id()) {}

  bool on_ui_thread() const { return std::this_thread::get_id() == owner_; }

  // Runs `work` now when called on the loop's thread, else queues it for that thread.
  void run_or_post(std::function<void()> work) {
    if (on_ui_thread()) {
      work();
    } else {
      post(std::move(work));
    }
  }

  void post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    ready_.notify_one();
  }

  // Runs queued work until `done` holds after some piece of work.
  void run_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

 private:
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace tarnwick::bridge
