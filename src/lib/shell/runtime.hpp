// The asynchronous task runtime: one worker thread per processor, started by the
// first task. Tasks are detached; nothing waits for them or cancels them. A task that throws
// ends without taking its worker with it.
//
// The HTTP plugin's requests, which wait on an outside party the page chose, do not run here
// but on the plugin's own transfer thread (http_transfers.hpp), so that no number of such
// waits holds up a download, a switch or the loader's install on the workers.
#pragma once

#include <functional>

namespace tarnwick::shell {

void spawn_task(std::move_only_function<void()> task);

}  // namespace tarnwick::shell
