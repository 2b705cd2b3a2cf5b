/*
 * Assembles the context from the stored configuration, package, window icon and given files.
 */
#include "shell/context.hpp"

namespace tarnwick::shell {

AppContext build_app_context(EmbeddedFiles files) {
  return AppContext{configured_app(), configured_package(), configured_window_icon(),
                    Assets(files)};
}

}  // namespace tarnwick::shell
