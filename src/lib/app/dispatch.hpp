// The handler of the program's own commands.
#pragma once

#include "shell/request.hpp"

namespace tarnwick {

// Answers the request (inline commands) or hands it to a task (downloads, the switch of a
// profile) and gives true; gives false for a name that is not one of the program's commands,
// leaving the request unanswered for the shell.
bool dispatch_command(shell::Request& request);

}  // namespace tarnwick
