// The opener plugin: addresses and files opened with the system's default handler.
#include "shell/args.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/texts.hpp"
#include "shell/url_scope.hpp"

namespace tarnwick::shell {
namespace {

// Sends a link clicked with the primary button and ctrl or shift (neither meta nor alt),
// or one that opens a new window, to the default handler, unless the click was handled. A
// refused address is dropped: nothing waits for the answer.
constexpr std::string_view kLinksScript = R"js(
window.addEventListener('click', function (e) {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
  var a = e.target && e.target.closest ? e.target.closest('a') : null;
  if (!a || !a.href) return;
  var newWindow = a.target === '_blank';
  if (!newWindow && !e.ctrlKey && !e.shiftKey) return;
  var url = new URL(a.href, window.location.href);
  if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
  e.preventDefault();
  window.tarnwick.invoke('plugin:opener|open_url', { url: url.toString() }).catch(function () {});
});
)js";

class OpenerPlugin final : public Plugin {
 public:
  explicit OpenerPlugin(bool links_script) : links_script_(links_script) {}
  std::string_view name() const override { return "opener"; }
  std::string_view page_script() const override { return links_script_ ? kLinksScript : ""; }

  bool invoke(std::string_view command, Request& request, const Grant& grant,
              const PluginServices& services) override {
    if (command == "open_url") {
      auto url = args::read(request, args::kPlugins, args::text("url"));
      if (!url) return rejected(request, url.error());
      if (!grant.global_scope || !glob_scope_allows(*grant.global_scope, *url)) {
        return rejected(request, texts::open_url_refused(*url));
      }
      return finish(request, services.desktop.open_with_default_handler(*url));
    }
    if (command == "reveal_item_in_dir") {
      auto path = args::read(request, args::kPlugins, args::text("path"));
      if (!path) return rejected(request, path.error());
      return finish(request, services.desktop.reveal_in_file_manager(*path));
    }
    return false;
  }

 private:
  static bool finish(Request& request, std::optional<std::string> error) {
    if (error) return rejected(request, std::move(*error));
    request.resolve("null");
    return true;
  }

  bool links_script_;
};

}  // namespace

std::shared_ptr<Plugin> make_opener_plugin(bool open_with_links_script) {
  return std::make_shared<OpenerPlugin>(open_with_links_script);
}

}  // namespace tarnwick::shell
