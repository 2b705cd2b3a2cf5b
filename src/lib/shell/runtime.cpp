/*
 * Sizes the worker pool to the processor count, at least one, and queues each spawned task there.
 */
#include "shell/runtime.hpp"

#include <algorithm>
#include <thread>

namespace tarnwick::shell {

// One worker a core.
TaskRuntime::TaskRuntime() : workers_(std::max(1u, std::thread::hardware_concurrency())) {}

void TaskRuntime::spawn_task(std::move_only_function<void()> task) {
  workers_.push(std::move(task));
}

}  // namespace tarnwick::shell
