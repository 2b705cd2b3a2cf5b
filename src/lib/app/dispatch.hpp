// The handler of the program's own commands.
#pragma once

#include <memory>

#include "commands/state_store.hpp"
#include "shell/in_order.hpp"
#include "shell/request.hpp"
#include "shell/runtime.hpp"

namespace tarnwick {

// What the program's commands run with: the one owner of "state.json", and the queues that
// their tasks go to. The program makes them and keeps them for as long as requests come.
struct CommandServices {
  std::shared_ptr<StateStore> store;
  shell::TaskRuntime& runtime;
  shell::InOrder& in_order;
};

// Answers the request (inline commands) or hands it to a task (downloads, the switch of a
// profile) and gives true; gives false for a name that is not one of the program's commands,
// leaving the request unanswered for the shell.
bool dispatch_command(const CommandServices& services, shell::Request& request);

}  // namespace tarnwick
