// Native dialogs and the default handler on GTK.
#pragma once

#include <gtk/gtk.h>

#include "shell/desktop.hpp"

namespace tarnwick::shell::gtk {

class GtkDesktop final : public Desktop {
 public:
  // `parent` gives the window that dialogs belong to, or null.
  explicit GtkDesktop(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  void message(const MessageOptions& options, std::function<void()> done) override;
  void question(const MessageOptions& options, std::function<void(bool)> done) override;
  void open_file(const FileDialogOptions& options,
                 std::function<void(std::vector<std::string>)> done) override;
  void save_file(const FileDialogOptions& options,
                 std::function<void(std::optional<std::string>)> done) override;
  std::optional<std::string> open_with_default_handler(const std::string& target) override;
  std::optional<std::string> reveal_in_file_manager(const std::string& path) override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace tarnwick::shell::gtk
