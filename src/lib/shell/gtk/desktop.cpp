/*
 * Shows GTK message dialogs and native file choosers without blocking, and opens URIs with the
 * desktop's default handler. Each answer arrives later through a callback that is moved to the
 * heap, where the GTK response handler finds it, and freed once the dialog is done. message and
 * question share show_message. open_file and save_file share add_filters and run_chooser, and
 * differ in the chooser action and in how the default path is applied.
 */
#include "shell/gtk/desktop.hpp"

#include <memory>

namespace tarnwick::shell::gtk {
namespace {

// Any kind but "warning" or "error", the empty one included, shows as information.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// Shows a message dialog and calls `answer` with whether the user accepted it.
void show_message(GtkWindow* parent, const MessageOptions& options, bool with_cancel,
                  std::function<void(bool)> answer) {
  // A dialog with a cancel button is always a question; "%s" keeps percent signs in the text from
  // being read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      with_cancel ? GTK_MESSAGE_QUESTION : message_type(options.kind), GTK_BUTTONS_NONE, "%s",
      options.text.c_str());
  if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  if (with_cancel) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // The callback lives on the heap as the handler's data; the destroy notify passed below deletes
  // it when the handler is disconnected.
  auto* callback = new std::function<void(bool)>(std::move(answer));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        // The dialog is destroyed before the answer is given; any response other than accept,
        // closing the window included, answers false.
        auto* cb = static_cast<std::function<void(bool)>*>(data);
        gtk_widget_destroy(GTK_WIDGET(d));
        (*cb)(response == GTK_RESPONSE_ACCEPT);
      }),
      callback,
      [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      G_CONNECT_DEFAULT);
  gtk_widget_show_all(dialog);
}

void add_filters(GtkFileChooser* chooser, const FileDialogOptions& options) {
  for (const FileFilter& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      // Extensions are given without the dot: "png" becomes the pattern "*.png".
      gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Runs a native file chooser and hands its chosen paths (none when cancelled) to `done`.
void run_chooser(GtkFileChooserNative* native, std::function<void(std::vector<std::string>)> done) {
  auto* callback = new std::function<void(std::vector<std::string>)>(std::move(done));
  g_signal_connect(native, "response",
                   G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     // The handler takes the callback back into a unique_ptr, so it is freed once
                     // this single response has been handled.
                     std::unique_ptr<std::function<void(std::vector<std::string>)>> cb(
                         static_cast<std::function<void(std::vector<std::string>)>*>(data));
                     std::vector<std::string> paths;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // The list and its names are owned here: each name is copied, then freed,
                       // then the list.
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* f = files; f; f = f->next) {
                         paths.emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                     }
                     g_object_unref(dialog);
                     (*cb)(std::move(paths));
                   }),
                   callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

void GtkDesktop::message(const MessageOptions& options, std::function<void()> done) {
  show_message(parent_(), options, false, [done = std::move(done)](bool) { done(); });
}

void GtkDesktop::question(const MessageOptions& options, std::function<void(bool)> done) {
  show_message(parent_(), options, true, std::move(done));
}

void GtkDesktop::open_file(const FileDialogOptions& options,
                           std::function<void(std::vector<std::string>)> done) {
  // An empty title is passed as null, which leaves GTK's default title; with options.directory the
  // chooser picks folders instead of files.
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      options.title.empty() ? nullptr : options.title.c_str(), parent_(),
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  if (!options.default_path.empty())
    gtk_file_chooser_set_filename(chooser, options.default_path.c_str());
  add_filters(chooser, options);
  run_chooser(native, std::move(done));
}

void GtkDesktop::save_file(const FileDialogOptions& options,
                           std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(),
                                  parent_(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // GTK asks the user before the chosen name replaces an existing file.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!options.default_path.empty()) {
    // A default path with a slash, such as "/tmp/notes.txt", preselects that file; a bare name
    // such as "notes.txt" is only proposed in the current folder.
    if (options.default_path.find('/') != std::string::npos) {
      gtk_file_chooser_set_filename(chooser, options.default_path.c_str());
    } else {
      gtk_file_chooser_set_current_name(chooser, options.default_path.c_str());
    }
  }
  add_filters(chooser, options);
  run_chooser(native, [done = std::move(done)](std::vector<std::string> paths) {
    // Cancelling gives no paths and so nullopt; otherwise done gets the single chosen path.
    done(paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()));
  });
}

std::optional<std::string> GtkDesktop::open_with_default_handler(const std::string& target) {
  GError* error = nullptr;
  // No value means the URI was launched; anything else is the error text.
  if (g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error)) return std::nullopt;
  // Uses its own text when GLib gave no error; g_clear_error frees the error.
  std::string text = error ? error->message : "cannot open " + target;
  g_clear_error(&error);
  return text;
}

std::optional<std::string> GtkDesktop::reveal_in_file_manager(const std::string& path) {
  // The folder that holds the item, opened in the file manager.
  GFile* file = g_file_new_for_path(path.c_str());
  GFile* parent = g_file_get_parent(file);
  // A path without a parent, the root, opens itself.
  char* uri = g_file_get_uri(parent ? parent : file);
  std::optional<std::string> error = open_with_default_handler(uri);
  g_free(uri);
  if (parent) g_object_unref(parent);
  g_object_unref(file);
  return error;
}

}  // namespace tarnwick::shell::gtk
