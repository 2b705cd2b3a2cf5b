// The dialog plugin: native messages, questions and file dialogs. Its page script turns
// `alert` into a message that is not waited for and `confirm` into a promised answer.
#include "shell/args.hpp"
#include "shell/plugins/plugins.hpp"

namespace tarnwick::shell {
namespace {

using nlohmann::json;

// Nothing waits for the alert, so its failure is dropped here rather than left unhandled.
constexpr std::string_view kAlertConfirmScript = R"js(
window.alert = function (message) {
  window.tarnwick.invoke('plugin:dialog|message', { message: String(message) }).catch(function () {});
};
window.confirm = function (message) {
  return window.tarnwick.invoke('plugin:dialog|confirm', { message: String(message) });
};
)js";

// Any non-string value, including a missing one, gives the fallback.
std::string text_or(const json& value, std::string fallback) {
  return value.is_string() ? value.get<std::string>() : std::move(fallback);
}

// Labels accept either the ok/cancel or the yes/no spelling, and ok/cancel wins when both are
// strings. For example, yesLabel "Sure" alone gives ok_label "Sure". With neither given, the
// caller's default is used.
MessageOptions message_options(const Request& request, std::string_view ok,
                               std::string_view cancel) {
  MessageOptions options;
  options.title = text_or(args::optional(request, "title"), "");
  options.kind = text_or(args::optional(request, "kind"), "info");
  options.ok_label = text_or(args::optional(request, "okLabel"),
                             text_or(args::optional(request, "yesLabel"), std::string(ok)));
  options.cancel_label = text_or(args::optional(request, "cancelLabel"),
                                 text_or(args::optional(request, "noLabel"), std::string(cancel)));
  return options;
}

FileDialogOptions file_options(const Request& request) {
  FileDialogOptions options;
  const json& given = args::optional(request, "options");
  // Without an options object, every field keeps its default.
  if (!given.is_object()) return options;
  options.title = text_or(given.value("title", json()), "");
  options.default_path = text_or(given.value("defaultPath", json()), "");
  // The is_boolean check comes first, so a non-boolean multiple counts as false instead of making
  // the typed value() call throw.
  options.multiple =
      given.value("multiple", json(false)).is_boolean() && given.value("multiple", false);
  options.directory =
      given.value("directory", json(false)).is_boolean() && given.value("directory", false);
  if (const json& filters = given.value("filters", json()); filters.is_array()) {
    for (const json& f : filters) {
      if (!f.is_object()) continue;
      // Filters that are not objects are skipped, and non-string extensions are dropped, which can
      // leave a filter with fewer extensions or none.
      FileFilter filter{text_or(f.value("name", json()), ""), {}};
      if (const json& ext = f.value("extensions", json()); ext.is_array()) {
        for (const json& e : ext) {
          if (e.is_string()) filter.extensions.push_back(e.get<std::string>());
        }
      }
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

class DialogPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "dialog"; }
  std::string_view page_script() const override { return kAlertConfirmScript; }

  bool invoke(std::string_view command, Request& request, const Grant&,
              const PluginServices& services) override {
    // Unknown commands return before the request is moved, so it stays usable by the caller.
    if (command != "message" && command != "ask" && command != "confirm" && command != "open" &&
        command != "save") {
      return false;
    }
    // The answer comes when the user closes the dialog.
    auto shared = std::make_shared<Request>(std::move(request));
    if (command == "message") {
      auto text = args::read(*shared, args::kPlugins, args::text("message"));
      // A missing message is rejected before any dialog is shown.
      if (!text) return rejected(*shared, text.error());
      MessageOptions options = message_options(*shared, "OK", "");
      options.text = *text;
      services.desktop.message(options, [shared] { shared->resolve("null"); });
      return true;
    }
    if (command == "ask" || command == "confirm") {
      auto text = args::read(*shared, args::kPlugins, args::text("message"));
      if (!text) return rejected(*shared, text.error());
      bool ask = command == "ask";
      // ask offers Yes and No. confirm, which the page script's window.confirm calls, offers Ok
      // and Cancel.
      MessageOptions options = message_options(*shared, ask ? "Yes" : "Ok", ask ? "No" : "Cancel");
      options.text = *text;
      services.desktop.question(options,
                                [shared](bool yes) { shared->resolve(yes ? "true" : "false"); });
      return true;
    }
    if (command == "open") {
      FileDialogOptions options = file_options(*shared);
      bool multiple = options.multiple;
      services.desktop.open_file(options, [shared, multiple](std::vector<std::string> paths) {
        // An empty selection gives null. A single-choice dialog answers with the first path as a
        // string, and a multiple one with the whole list as an array.
        if (paths.empty()) return shared->resolve("null");
        if (multiple) return shared->resolve(json(paths).dump());
        shared->resolve(json(paths.front()).dump());
      });
      return true;
    }
    // "save"
    services.desktop.save_file(file_options(*shared), [shared](std::optional<std::string> path) {
      shared->resolve(path ? json(*path).dump() : "null");
    });
    return true;
  }

 private:
};

}  // namespace

std::shared_ptr<Plugin> make_dialog_plugin() { return std::make_shared<DialogPlugin>(); }

}  // namespace tarnwick::shell
