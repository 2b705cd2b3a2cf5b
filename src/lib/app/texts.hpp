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
// With the size of the failed request; a printf format, as no memory may be left for a text.
inline constexpr const char* kContextOutOfMemoryFormat =
    "memory allocation of %zu bytes failed while creating the application context\n";
inline constexpr std::string_view kRunFailed = "error while running the application";
inline constexpr const char* kContextThreadName = "app-context";

// Command-line errors (automation mode and the headless driver).
inline std::string unknown_option(std::string_view arg) {
  return "unknown option \"" + std::string(arg) + "\"";
}
inline std::string option_needs_value(std::string_view name) {
  return "option " + std::string(name) + " needs a value";
}
inline std::string option_twice(std::string_view name) {
  return "option " + std::string(name) + " is given more than once";
}
inline std::string bad_connect_to(std::string_view value) {
  return "--connect-to \"" + std::string(value) +
         "\" is not HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT";
}
inline std::string unreadable_ca_file(std::string_view path) {
  return "--cacert \"" + std::string(path) + "\" is not a readable file";
}

}  // namespace tarnwick::texts
