// The application context from which the shell is built.
#pragma once

#include "shell/assets.hpp"
#include "shell/config.hpp"

namespace tarnwick::shell {

// Built once at start-up and never changed; holds nothing tied to the thread that built it.
struct AppContext {
  AppConfig config;
  PackageInfo package;
  WindowIcon default_window_icon;
  Assets assets;
};

// Builds the whole context from values stored in the program and the given files, which
// it keeps unchanged. Throws when a stored value fails to convert (it never does).
AppContext build_app_context(EmbeddedFiles files);

}  // namespace tarnwick::shell
