// Fixed texts of the start-up and the dispatcher.
#pragma once

#include <string>
#include <string_view>

#include "shell/texts.hpp"

namespace tarnwick::texts {

inline constexpr std::string_view kThreadStartFailed = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kContextFailed =
    "the generated application context failed during its creation";
inline constexpr std::string_view kContextOutOfMemory =
    "memory allocation failed while creating the application context";
inline constexpr std::string_view kRunFailed = "error while running the application";
inline constexpr const char* kContextThreadName = "app-context";

// The argument errors are the shell's texts; the dispatcher gives the same.
using shell::texts::bytes_payload;
using shell::texts::invalid_args;
using shell::texts::missing_key;

}  // namespace tarnwick::texts
