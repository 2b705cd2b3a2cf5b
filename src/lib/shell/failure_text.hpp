// The error text of a throw: whatever a command body or plugin throws becomes its request's
// error text, never the end of the program.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::shell {

// What went wrong in the exception being handled (call these inside a catch block), and the
// error text of the command `command` that threw it.
std::string current_exception_reason();
std::string current_exception_text(std::string_view command);

}  // namespace tarnwick::shell
