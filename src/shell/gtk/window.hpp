// A window of the configuration with its web view.
#pragma once

#include "shell/context.hpp"
#include "shell/shell.hpp"

namespace tarnwick::shell::gtk {

// Creates the window `config` describes and loads its page. The context and the invoker
// must outlive it.
void open_window(const WindowConfig& config, const AppContext& context, const Invoker& invoker);

}  // namespace tarnwick::shell::gtk
