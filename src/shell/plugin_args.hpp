// Reading a plugin command's arguments, with the shell's "invalid args" texts.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/request.hpp"

namespace tarnwick::shell {

// The value of `key` in the request's JSON arguments, or the whole error text.
std::expected<const nlohmann::json*, std::string> plugin_arg(const Request& request,
                                                             std::string_view command,
                                                             std::string_view key);

// The text value of `key`.
std::expected<std::string, std::string> plugin_text_arg(const Request& request,
                                                        std::string_view command,
                                                        std::string_view key);

// The whole-number value of `key`.
std::expected<long long, std::string> plugin_int_arg(const Request& request,
                                                     std::string_view command,
                                                     std::string_view key);

// The value of `key`, or null when it is absent.
const nlohmann::json& optional_arg(const Request& request, std::string_view key);

}  // namespace tarnwick::shell
