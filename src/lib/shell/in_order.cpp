#include "shell/in_order.hpp"

namespace tarnwick::shell {

// One thread, so each task starts only once the one before it has ended.
InOrder::InOrder() : queue_(1) {}

void InOrder::spawn_in_order(std::move_only_function<void()> task) { queue_.push(std::move(task)); }

}  // namespace tarnwick::shell
