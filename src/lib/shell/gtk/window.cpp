#include "shell/gtk/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/platform.hpp"
#include "shell/gtk/navigation.hpp"
#include "shell/gtk/page.hpp"
#include "shell/gtk/scheme.hpp"

namespace tarnwick::shell::gtk {
namespace {

// What a WebDriver session is given when it starts.
struct AutomationTarget {
  std::string name;
  SemVer version;
  WebKitWebView* view;
};

// Where the web view keeps its data: the window's own folder, else the folder named after
// the application identifier in the local application data folder, else WebKit's default.
WebKitWebsiteDataManager* data_manager(const WindowConfig& config, const AppConfig& app) {
  if (config.incognito) return webkit_website_data_manager_new_ephemeral();
  std::filesystem::path folder;
  if (config.data_directory) {
    folder = *config.data_directory;
  } else if (auto local = platform::local_app_data_dir()) {
    folder = *local / app.identifier;
  } else {
    return nullptr;
  }
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", folder.c_str(), "base-cache-directory", folder.c_str(), nullptr);
  // Cookies are kept between runs, as the page's other storage is.
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), (folder / "cookies").c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

// A WebDriver session has started: it learns the program's name and version, and its one
// browsing context is the window's view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* started = static_cast<const AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, started->name.c_str());
  webkit_application_info_set_version(info, guint64(started->version.major),
                                      guint64(started->version.minor),
                                      guint64(started->version.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                     return WEBKIT_WEB_VIEW(view);
                   }),
                   started->view);
}

WebKitWebView* create_web_view(const WindowConfig& config, const AppContext& context,
                               PageBridge& bridge, bool automation) {
  WebKitWebsiteDataManager* manager = data_manager(config, context.config);
  WebKitWebContext* web_context = manager
                                      ? webkit_web_context_new_with_website_data_manager(manager)
                                      : webkit_web_context_new();
  if (manager) g_object_unref(manager);
  register_page_scheme(web_context, context.assets);
  if (automation) webkit_web_context_set_automation_allowed(web_context, TRUE);

  // Whether automation controls the view can only be set when it is created.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
      bridge.content_manager(), "is-controlled-by-automation", gboolean(automation), nullptr));
  if (automation) {
    // Lives until the process ends, as the view does.
    auto* target = new AutomationTarget{context.package.name, context.package.version, view};
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), target);
  }
  g_object_unref(web_context);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  bridge.attach(view);
  return view;
}

void set_size_limits(GtkWindow* window, const WindowConfig& config) {
  GdkGeometry hints{};
  int mask = 0;
  if (config.min_width || config.min_height) {
    hints.min_width = static_cast<int>(config.min_width.value_or(0));
    hints.min_height = static_cast<int>(config.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = static_cast<int>(config.max_width.value_or(G_MAXSHORT));
    hints.max_height = static_cast<int>(config.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  // Refers to the program's constant data; nothing is copied or freed.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                               int(icon.height), int(icon.width * 4), nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

// The program runs no code of its own at shut-down: closing the window ends the process.
void end_process(GtkWidget*, gpointer) {
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

void open_window(const WindowConfig& config, const AppContext& context, const Invoker& invoker,
                 const WindowOptions& options) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, int(config.width), int(config.height));
  set_size_limits(window, config);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_accept_focus(window, config.focusable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.x && config.y) gtk_window_move(window, int(*config.x), int(*config.y));
  if (config.visible_on_all_workspaces) gtk_window_stick(window);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  set_icon(window, context.default_window_icon);
  g_signal_connect(window, "destroy", G_CALLBACK(end_process), nullptr);

  // Lives until the process ends.
  auto* bridge = new PageBridge(invoker, config.label, options.own_requests);
  WebKitWebView* view = create_web_view(config, context, *bridge, options.automation);
  // Without a desktop to open links with, they are refused like any other navigation.
  static NoDesktop no_desktop;
  keep_on_page(view, options.desktop ? *options.desktop : no_desktop);
  if (options.automation) {
    // The session's end closes the view: the window goes, and with it the process.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, page_address(config.url).c_str());

  gtk_widget_show_all(GTK_WIDGET(view));
  if (config.visible) {
    if (config.focus) {
      gtk_window_present(window);
    } else {
      gtk_widget_show(GTK_WIDGET(window));
    }
  }
}

}  // namespace tarnwick::shell::gtk
