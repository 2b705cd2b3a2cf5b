// One queue of tasks run one after another, in the order in which they were given, on a thread
// of its own: commands that must see each other's changes in the order of their requests run
// there, off the user-interface thread.
#pragma once

#include <functional>

namespace tarnwick::shell {

// Runs `task` after every task given before it has ended. The thread starts with the first
// task and lives until the process ends.
void spawn_in_order(std::move_only_function<void()> task);

}  // namespace tarnwick::shell
