// The desktop's own facilities that plugins use: native dialogs and the system's default
// handler. The window's backend offers the real ones; the headless driver stands in.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::string default_path;
  bool multiple = false;
  bool directory = false;
};

struct MessageOptions {
  std::string text;
  std::string title;
  std::string kind;  // "info", "warning" or "error"
  std::string ok_label;
  std::string cancel_label;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Each calls `done` once, on the user-interface thread, when the user has answered.
  virtual void message(const MessageOptions& options, std::function<void()> done) = 0;
  virtual void question(const MessageOptions& options, std::function<void(bool)> done) = 0;
  // The chosen paths; empty when the user cancels.
  virtual void open_file(const FileDialogOptions& options,
                         std::function<void(std::vector<std::string>)> done) = 0;
  virtual void save_file(const FileDialogOptions& options,
                         std::function<void(std::optional<std::string>)> done) = 0;
  // Opens an address or a file with the system's default handler; the error is the system's.
  virtual std::optional<std::string> open_with_default_handler(const std::string& target) = 0;
  // Shows a file in the system's file manager.
  virtual std::optional<std::string> reveal_in_file_manager(const std::string& path) = 0;
};

}  // namespace tarnwick::shell

namespace tarnwick::shell {

// A desktop without dialogs or a default handler: questions are answered no, file dialogs
// cancelled, and nothing is opened.
class NoDesktop final : public Desktop {
 public:
  void message(const MessageOptions&, std::function<void()> done) override { done(); }
  void question(const MessageOptions&, std::function<void(bool)> done) override { done(false); }
  void open_file(const FileDialogOptions&,
                 std::function<void(std::vector<std::string>)> done) override {
    done({});
  }
  void save_file(const FileDialogOptions&,
                 std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  std::optional<std::string> open_with_default_handler(const std::string&) override {
    return "no desktop to open with";
  }
  std::optional<std::string> reveal_in_file_manager(const std::string&) override {
    return "no desktop to open with";
  }
};

}  // namespace tarnwick::shell
