// bench-bare-webview: the reference for the start-up benchmark, a plain WebKitGTK window of
// the program's size showing a one-line page with the colours the benchmark looks for: the
// header bar and the active tab's gold underline.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 101;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(view),
      "<body style=\"margin:0;background:#3a2010\"><div style=\"position:absolute;"
      "left:200px;top:49px;width:60px;height:3px;background:#f0c040\">"
      "</div></body>",
      "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
