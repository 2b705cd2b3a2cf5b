// The desktop front end on WebKitGTK: the GTK event loop on the main thread, the
// configured windows, each with a web view showing the embedded page.
#pragma once

#include "shell/gtk/desktop.hpp"
#include "shell/shell.hpp"
#include "shell/stand_in_desktop.hpp"

namespace tarnwick::shell::gtk {

class GtkFrontend final : public Frontend {
 public:
  // In automation mode the first window accepts a WebDriver session, and the desktop is the
  // headless driver's stand-in, whose "bridge:" requests the page may make.
  explicit GtkFrontend(bool automation = false);
  Desktop& desktop() override {
    return automation_ ? static_cast<Desktop&>(stand_in_) : gtk_desktop_;
  }
  // Does not return once the loop runs: closing the window ends the process with 0.
  std::expected<void, std::string> run(const AppContext& context, const Invoker& invoker) override;

 private:
  bool automation_;
  GtkDesktop gtk_desktop_;
  RecordingDesktop stand_in_;
};

}  // namespace tarnwick::shell::gtk
