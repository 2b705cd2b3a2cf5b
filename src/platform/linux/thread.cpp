/*
 * Runs a function on a new POSIX thread with a chosen stack size and name, and blocks until it
 * ends. run_on_thread packs the name and body into a heap ThreadStart, which thread_main takes
 * over and frees once the body returns.
 */
#include <pthread.h>

#include <memory>

#include "platform/platform.hpp"

namespace tarnwick::platform {
namespace {

struct ThreadStart {
  const char* name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  // Linux limits thread names to 15 bytes; a longer name is left unset.
  pthread_setname_np(pthread_self(), start->name);
  start->body();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread(std::size_t stack_size, const char* name,
                                               std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) {
    return std::unexpected(os_error_text(rc));
  }
  // A stack-size failure skips pthread_create but still reaches pthread_attr_destroy, so every
  // path after a successful init frees the attribute object.
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(body)});
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return std::unexpected(os_error_text(rc));
  }
  start.release();  // the thread owns it now
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace tarnwick::platform
