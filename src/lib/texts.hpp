// Fixed texts of the start-up and the dispatcher.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::texts {

inline constexpr std::string_view kThreadStartFailed = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kContextFailed =
    "the generated application context failed during its creation";
inline constexpr std::string_view kRunFailed = "error while running the application";
inline constexpr const char* kContextThreadName = "app-context";

inline std::string invalid_args(std::string_view key, std::string_view command,
                                std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

inline std::string missing_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

inline std::string bytes_payload(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

}  // namespace tarnwick::texts
