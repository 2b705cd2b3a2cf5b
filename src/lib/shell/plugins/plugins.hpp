// The plugins and the shell's own families, one file each.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "shell/plugin.hpp"
#include "shell/runtime.hpp"

namespace tarnwick::shell {

std::shared_ptr<Plugin> make_app_plugin();
// listen, unlisten, emit and emit_to: the events between pages and the native side.
std::shared_ptr<Plugin> make_event_plugin();
// A family whose commands this shell grants but does not offer.
std::shared_ptr<Plugin> make_unoffered_family(std::string_view name);

// Opener: `open_with_links_script` switches on the page script that sends link clicks
// with ctrl or shift to the system's default handler.
std::shared_ptr<Plugin> make_opener_plugin(bool open_with_links_script);
std::shared_ptr<Plugin> make_dialog_plugin();
std::shared_ptr<Plugin> make_fs_plugin();
// The file-system plugin's commands.
std::span<const std::string_view> fs_plugin_commands();
std::shared_ptr<Plugin> make_http_plugin();
std::shared_ptr<Plugin> make_shell_plugin();

}  // namespace tarnwick::shell
