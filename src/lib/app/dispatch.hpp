// The handler of the program's own commands.
#pragma once

#include <memory>

#include "commands/state_store.hpp"
#include "shell/request.hpp"

namespace tarnwick {

// Answers the request (inline commands) or hands it to a task (downloads, the switch of a
// profile) and gives true; gives false for a name that is not one of the program's commands,
// leaving the request unanswered for the shell. The commands on the state work on `store`.
bool dispatch_command(const std::shared_ptr<StateStore>& store, shell::Request& request);

}  // namespace tarnwick
