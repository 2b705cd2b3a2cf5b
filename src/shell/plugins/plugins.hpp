// The plugins and the shell's own families, one file each.
#pragma once

#include <memory>

#include "shell/plugin.hpp"

namespace tarnwick::shell {

std::shared_ptr<Plugin> make_app_plugin();
// A family whose commands this shell grants but does not offer.
std::shared_ptr<Plugin> make_unoffered_family(std::string_view name);

// Opener: `open_with_links_script` switches on the page script that sends link clicks
// with ctrl or shift to the system's default handler.
std::shared_ptr<Plugin> make_opener_plugin(bool open_with_links_script);
std::shared_ptr<Plugin> make_dialog_plugin();
std::shared_ptr<Plugin> make_fs_plugin();
std::shared_ptr<Plugin> make_http_plugin();
std::shared_ptr<Plugin> make_shell_plugin();

}  // namespace tarnwick::shell
