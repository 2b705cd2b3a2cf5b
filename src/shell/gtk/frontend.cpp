#include "shell/gtk/frontend.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/ui_thread.hpp"
#include "shell/gtk/window.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell::gtk {

std::expected<void, std::string> GtkFrontend::run(AppContext context, const Invoker& invoker) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string(texts::kNoDisplay));
  ui_thread_id = std::this_thread::get_id();
  // The context is read by the windows for as long as the process runs.
  const auto* app = new AppContext(std::move(context));
  for (const WindowConfig& window : app->config.windows) {
    if (window.create) open_window(window, *app, invoker);
  }
  gtk_main();
  return {};
}

}  // namespace tarnwick::shell::gtk
