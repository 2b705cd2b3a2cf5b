/*
 * Lists the shell's own command families: the app plugin first, then one unoffered family for each
 * of seven names, in a fixed order.
 */
#include "shell/core_plugins.hpp"

#include "shell/plugins/plugins.hpp"

namespace tarnwick::shell {

std::vector<std::shared_ptr<Plugin>> core_plugins() {
  std::vector<std::shared_ptr<Plugin>> families{make_app_plugin()};
  for (std::string_view name :
       {"image", "menu", "path", "resources", "tray", "webview", "window"}) {
    families.push_back(make_unoffered_family(name));
  }
  return families;
}

}  // namespace tarnwick::shell
