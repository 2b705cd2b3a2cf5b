// The shell's own command families.
#pragma once

#include <memory>
#include <vector>

#include "shell/plugin.hpp"

namespace tarnwick::shell {

// app, and the families this shell grants but does not offer (image, menu, path,
// resources, tray, webview, window).
std::vector<std::shared_ptr<Plugin>> core_plugins();

}  // namespace tarnwick::shell
