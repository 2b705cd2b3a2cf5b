// The task queues (the task runtime and the ordered queue): destroying one waits for every task given to it, including those that had
// not started, and joins its threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/in_order.hpp"
#include "shell/runtime.hpp"

namespace tarnwick::testing {
namespace {

using shell::InOrder;
using shell::TaskRuntime;
using Task = std::move_only_function<void()>;

// Gives `count` tasks to a queue of `Queue`, the first of which is slow, and destroys the queue
// at once. Gives the order in which the tasks ended.
template <class Queue>
std::vector<int> ended_when_destroyed(void (Queue::*spawn)(Task), int count) {
  std::mutex mutex;
  std::vector<int> ended;
  {
    Queue queue;
    for (int i = 0; i < count; ++i) {
      (queue.*spawn)([&, i] {
        if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (i == 1) throw 1;  // ends alone
        std::lock_guard lock(mutex);
        ended.push_back(i);
      });
    }
  }
  std::lock_guard lock(mutex);
  return ended;
}

TEST(TaskThreads, DestroyingAQueueWaitsForEveryTaskGiven) {
  const int count = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 3;
  std::vector<int> all;
  for (int i = 0; i < count; ++i) {
    if (i != 1) all.push_back(i);
  }

  EXPECT_EQ(ended_when_destroyed(&InOrder::spawn_in_order, count), all);  // and in order

  std::vector<int> ended = ended_when_destroyed(&TaskRuntime::spawn_task, count);
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, all);
}

}  // namespace
}  // namespace tarnwick::testing
