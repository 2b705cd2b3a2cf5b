// Fixed texts of the shell, spelled exactly as the page receives them.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::shell::texts {

// For the name "x" this gives "Command x not found", the text Invoker::invoke rejects an unclaimed
// command with.
inline std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// Key "path", command "read" and reason "bad type" give: invalid args `path` for command `read`:
// bad type.
inline std::string invalid_args(std::string_view key, std::string_view command,
                                std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

inline std::string missing_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

// Unlike invalid_args, key and command appear here without backticks; the text is for a keyed
// value asked of a request whose body holds bytes.
inline std::string bytes_payload(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

// A fixed text, not built from any error the system reports.
inline constexpr std::string_view kNoDisplay = "failed to initialize GTK: cannot open the display";

}  // namespace tarnwick::shell::texts
