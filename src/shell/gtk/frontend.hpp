// The desktop front end on WebKitGTK: the GTK event loop on the main thread, the
// configured windows, each with a web view showing the embedded page.
#pragma once

#include "shell/shell.hpp"

namespace tarnwick::shell::gtk {

class GtkFrontend final : public Frontend {
 public:
  // Does not return once the loop runs: closing the window ends the process with 0.
  std::expected<void, std::string> run(AppContext context, const Invoker& invoker) override;
};

}  // namespace tarnwick::shell::gtk
