// The desktop front end on WebKitGTK: the GTK event loop on the main thread, the
// configured windows, each with a web view showing the embedded page.
#pragma once

#include "shell/gtk/desktop.hpp"
#include "shell/shell.hpp"

namespace tarnwick::shell::gtk {

class GtkFrontend final : public Frontend {
 public:
  GtkFrontend();
  Desktop& desktop() override { return desktop_; }
  // Does not return once the loop runs: closing the window ends the process with 0.
  std::expected<void, std::string> run(const AppContext& context, const Invoker& invoker) override;

 private:
  GtkDesktop desktop_;
};

}  // namespace tarnwick::shell::gtk
