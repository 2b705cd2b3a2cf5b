// The asynchronous task runtime: one worker thread per processor, started by the
// first task. Tasks are detached; nothing waits for them or cancels them. A task that throws
// ends without taking its worker with it.
#pragma once

#include <functional>

namespace tarnwick::shell {

void spawn_task(std::move_only_function<void()> task);

}  // namespace tarnwick::shell
