// A window of the configuration with its web view.
#pragma once

#include <functional>

#include "shell/context.hpp"
#include "shell/desktop.hpp"
#include "shell/shell.hpp"

namespace tarnwick::shell::gtk {

struct WindowOptions {
  // Automation mode: the web context accepts a WebDriver session, which drives this window's
  // view, and closing the view (the session's end) ends the program.
  bool automation = false;
  // Requests that the front end answers itself before the invoker sees them: gives true when
  // it took the request. Only the embedded page's requests are offered to it.
  std::function<bool(Request&)> own_requests;
  // Opens the web links that the user follows away from the page; must outlive the window.
  Desktop* desktop = nullptr;
};

// Creates the window `config` describes and loads its page. The context and the invoker
// must outlive it.
void open_window(const WindowConfig& config, const AppContext& context, const Invoker& invoker,
                 const WindowOptions& options = {});

}  // namespace tarnwick::shell::gtk
