#include "lib/dispatch.hpp"

#include <string_view>
#include <tuple>

#include "commands/store.hpp"
#include "lib/answer.hpp"
#include "lib/args.hpp"
#include "shell/runtime.hpp"

namespace tarnwick {
namespace {

using shell::Request;

// Reads the arguments in order, calls the body on this thread and answers.
template <class Body, class... T>
void run_inline(Request& request, Body body, args::Key<T>... keys) {
  auto values = args::read_all(request, keys...);
  if (!values) return request.reject(std::move(values.error()));
  answer(request, std::apply(body, std::move(*values)));
}

// Moves the request into a detached task, which reads the arguments there, runs the body
// with the calling window and answers when the body ends.
template <class Body, class... T>
void run_task(Request& request, Body body, args::Key<T>... keys) {
  shell::spawn_task([request = std::move(request), body, keys...]() mutable {
    shell::Window& window = *request.window;
    auto values = args::read_all(request, keys...);
    if (!values) return request.reject(std::move(values.error()));
    answer(request, std::apply([&](auto&&... a) { return body(window, std::move(a)...); },
                               std::move(*values)));
  });
}

struct Command {
  std::string_view name;
  void (*handle)(Request&);
};

// The program's own commands. Names are matched byte for byte.
constexpr Command kCommands[] = {
    {"load_profiles", [](Request& r) { run_inline(r, load_profiles); }},
    {"save_state_cmd", [](Request& r) { run_inline(r, save_state_cmd, args::State{"state"}); }},
};

}  // namespace

bool dispatch_command(Request& request) {
  for (const Command& command : kCommands) {
    if (command.name == request.command) {
      command.handle(request);
      return true;
    }
  }
  return false;
}

}  // namespace tarnwick
