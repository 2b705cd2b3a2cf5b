/*
 * Assembles the application context from fixed package values and the given embedded-file views.
 */
#include "shell/context.hpp"

namespace tarnwick::shell {

AppContext build_app_context(EmbeddedFiles assets) {
  AppContext context;
  context.package = PackageInfo{"Tarnwick", "0.1.0", "dev.tarnwick.app"};
  context.assets = assets;
  return context;
}

}  // namespace tarnwick::shell
