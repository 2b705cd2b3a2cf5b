#include <gtk/gtk.h>

#include <utility>

#include "shell/gtk/desktop.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/gtk/window.hpp"
#include "shell/stand_in_desktop.hpp"
#include "shell/texts.hpp"
#include "shell/window_frontend.hpp"

namespace tarnwick::shell::gtk {
namespace {

// The window that dialogs belong to: the first visible application window.
GtkWindow* dialog_parent() {
  GtkWindow* parent = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWindow* window = GTK_WINDOW(w->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
        gtk_widget_get_visible(GTK_WIDGET(window)) && !GTK_IS_DIALOG(window)) {
      parent = window;
      break;
    }
  }
  g_list_free(windows);
  return parent;
}

// The GTK event loop on the main thread and the configured windows.
class GtkFrontend final : public Frontend {
 public:
  explicit GtkFrontend(bool automation) : automation_(automation), gtk_desktop_(dialog_parent) {
    // The page is flat pixel art, which Skia paints faster on the web process's painting
    // threads than through GL, and far faster where GL itself is drawn in software: there the
    // first frame came 15 % sooner. The web process reads this when it starts; a value
    // already in the environment is kept. Set before the program starts any thread.
    g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  }
  Desktop& desktop() override {
    return automation_ ? static_cast<Desktop&>(stand_in_) : gtk_desktop_;
  }
  std::expected<void, std::string> run(const AppContext& context, const Invoker& invoker) override;

 private:
  bool automation_;
  GtkDesktop gtk_desktop_;
  RecordingDesktop stand_in_;
};

std::expected<void, std::string> GtkFrontend::run(const AppContext& context,
                                                  const Invoker& invoker) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string(texts::kNoDisplay));
  ui_thread_id = std::this_thread::get_id();
  // The context is read by the windows for as long as the process runs.
  const auto* app = new AppContext(context);
  WindowOptions options;
  options.desktop = &desktop();
  if (automation_) {
    options.own_requests = [this](Request& request) {
      return answer_stand_in_request(stand_in_, request);
    };
  }
  bool first = true;
  for (const WindowConfig& window : app->config.windows) {
    if (!window.create) continue;
    // Only one web context can accept a session: the first window's.
    options.automation = automation_ && std::exchange(first, false);
    open_window(window, *app, invoker, options);
  }
  gtk_main();
  return {};
}

}  // namespace
}  // namespace tarnwick::shell::gtk

namespace tarnwick::shell {

std::unique_ptr<Frontend> make_window_frontend(bool automation) {
  return std::make_unique<gtk::GtkFrontend>(automation);
}

}  // namespace tarnwick::shell
