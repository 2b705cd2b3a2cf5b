// The asynchronous task runtime: one worker thread per processor, started by the
// first task. Tasks are detached; nothing waits for them or cancels them. A task that throws
// ends without taking its worker with it.
//
// Work that waits on an outside party the page chose (the HTTP plugin's requests) runs on a
// thread of its own instead, so that no number of such waits holds up a download, a switch or
// the loader's install on the workers.
#pragma once

#include <functional>

namespace tarnwick::shell {

void spawn_task(std::move_only_function<void()> task);

// Runs `task` at once on a thread of its own (one that is free, or a new one): it never waits
// for another task. A throw ends that task alone.
void spawn_own_thread(std::move_only_function<void()> task);

}  // namespace tarnwick::shell
