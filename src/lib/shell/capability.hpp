// What the page may call among the shell's and the plugins' commands, and the check of
// each call against it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/request.hpp"

namespace tarnwick::shell {

// An allow list and a deny list of address patterns.
struct Scope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// One command granted to one audience.
struct GrantRecord {
  std::vector<std::string> windows;   // window-label patterns (no wildcards here)
  std::vector<std::string> webviews;  // web-view-label patterns
  bool local = true;                  // the embedded page; else remote_pattern applies
  std::string remote_pattern;
  std::optional<int> scope;  // a command scope's number
};

struct Capability {
  std::map<std::string, std::vector<GrantRecord>> allowed;  // ordered by the name's bytes
  std::map<std::string, std::vector<GrantRecord>> denied;
  std::map<int, Scope> command_scopes;
  std::map<std::string, Scope> global_scopes;
  bool app_commands_checked = false;
};

// The capability of the window "main", resolved once.
const Capability& capability();

// What a permitted call brings its plugin.
struct Grant {
  std::vector<const Scope*> command_scopes;
  const Scope* global_scope = nullptr;
};

// The grant of a "plugin:" command for the calling window and page, or none when refused.
std::optional<Grant> authorize(const Capability& capability, std::string_view command,
                               std::string_view window_label, const Origin& origin);

}  // namespace tarnwick::shell
