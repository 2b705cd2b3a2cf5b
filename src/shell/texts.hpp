// Fixed texts of the shell, spelled exactly as the page receives them.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::shell::texts {

inline std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace tarnwick::shell::texts
