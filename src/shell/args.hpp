// Looking up one argument of a request by key, for the dispatcher and the plugins alike.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/request.hpp"

namespace tarnwick::shell {

// The key's value, or the reason it cannot be read (a bytes payload, no such key, a value
// nested more than kMaxNesting levels deep).
std::expected<const nlohmann::json*, std::string> lookup_arg(const Request& request,
                                                             std::string_view key);

}  // namespace tarnwick::shell
