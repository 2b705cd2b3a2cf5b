// A plugin: a family of "plugin:<name>|<command>" commands and its page script.
#pragma once

#include <string>
#include <string_view>

#include "shell/capability.hpp"
#include "shell/desktop.hpp"
#include "shell/request.hpp"

namespace tarnwick::shell {

struct AppContext;
class Events;

// What a plugin command may use besides its request.
struct PluginServices {
  const AppContext& context;
  Desktop& desktop;
  // The listeners of the pages' events.
  Events& events;
};

// Answer helpers for `Plugin::invoke`: each answers and gives true (the command was handled).
inline bool resolved(Request& request, std::string json) {
  request.resolve(std::move(json));
  return true;
}
inline bool rejected(Request& request, std::string error) {
  request.reject(std::move(error));
  return true;
}

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs `command` (the part after "|") and answers the request; false when the plugin
  // has no such command, leaving the request unanswered.
  virtual bool invoke(std::string_view command, Request& request, const Grant& grant,
                      const PluginServices& services) = 0;
  // A script the page runs before its own scripts; empty when there is none.
  virtual std::string_view page_script() const { return {}; }
};

}  // namespace tarnwick::shell
