// Start-up of the program and of the headless driver.
#pragma once

#include "shell/context.hpp"
#include "shell/shell.hpp"

namespace tarnwick {

// The body of the configuration thread: builds the whole application context.
shell::AppContext app_context(shell::EmbeddedFiles assets);

// Assembles the shell, builds the context on its own thread and runs `frontend`.
// Gives the process's exit code: 0 when the front end ends, 101 when start-up fails.
int run(shell::Frontend& frontend);

// `run` with another way of building the context (start-up failures can be tested).
int run_with(shell::Frontend& frontend, shell::AppContext (*build)(shell::EmbeddedFiles));

}  // namespace tarnwick
