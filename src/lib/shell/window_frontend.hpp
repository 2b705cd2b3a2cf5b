// The desktop front end: the configured windows, each with a web view showing the embedded
// page, on the event loop of this system's toolkit. Its toolkit's types stay in its backend
// folder (gtk/ here); the program reaches it through this factory alone.
#pragma once

#include <memory>

#include "shell/shell.hpp"

namespace tarnwick::shell {

// In automation mode the first window accepts a WebDriver session, and the desktop is the
// headless driver's stand-in, whose "bridge:" requests the page may make. Its run does not
// return once the loop runs: closing the window ends the process with 0.
std::unique_ptr<Frontend> make_window_frontend(bool automation);

}  // namespace tarnwick::shell
