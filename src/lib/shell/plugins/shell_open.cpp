// The shell plugin's `open`: an address that fits its rule, opened with the system's
// default handler.
#include <regex>

#include "shell/args.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell {
namespace {

// Links that open a new window go to the default handler instead of the web view; a refused
// address is dropped, since nothing waits for the answer.
constexpr std::string_view kBlankLinksScript = R"js(
document.addEventListener('DOMContentLoaded', function () {
  document.body.addEventListener('click', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!a || a.target !== '_blank' || !a.href) return;
    if (!/^(https?:\/\/|mailto:|tel:)/.test(a.href)) return;
    e.preventDefault();
    window.tarnwick.invoke('plugin:shell|open', { path: a.href }).catch(function () {});
  });
});
)js";

class ShellPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
  std::string_view page_script() const override { return kBlankLinksScript; }

  bool invoke(std::string_view command, Request& request, const Grant&,
              const PluginServices& services) override {
    if (command != "open") return false;
    auto path = args::read(request, args::kPlugins, args::text("path"));
    if (!path) {
      request.reject(path.error());
      return true;
    }
    static const std::regex kRule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
    if (!std::regex_search(*path, kRule)) {
      request.reject(texts::shell_open_refused(*path));
      return true;
    }
    if (auto error = services.desktop.open_with_default_handler(*path)) {
      request.reject(*error);
    } else {
      request.resolve("null");
    }
    return true;
  }
};

}  // namespace

std::shared_ptr<Plugin> make_shell_plugin() { return std::make_shared<ShellPlugin>(); }

}  // namespace tarnwick::shell
