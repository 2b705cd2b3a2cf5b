// Matching addresses against the patterns of a scope.
#pragma once

#include <string_view>

#include "shell/capability.hpp"

namespace tarnwick::shell {

// For HTTP requests: the address is parsed, and a pattern "https://host/**" admits it only
// when the scheme and host are the same, no user information is given and the port is
// the scheme's own. A deny pattern that matches wins.
bool http_scope_allows(const Scope& scope, std::string_view url);

// For the opener: patterns over the whole address, where "*" stands for any text.
bool glob_scope_allows(const Scope& scope, std::string_view url);

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace tarnwick::shell
