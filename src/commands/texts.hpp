// Fixed texts of the command bodies, spelled exactly as the page receives them.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::texts {

// Names of the program folder and its state file; state_unreadable spells the same file name
// inside its text, so a rename must change both.
inline constexpr std::string_view kProgramFolderName = "Fernhollow";
inline constexpr std::string_view kStateFileName = "state.json";
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";

// The builders paste their arguments in unchanged, with no escaping: profile_not_found("a'b")
// gives "Profile 'a'b' not found".
inline std::string profile_not_found(std::string_view id) {
  return "Profile '" + std::string(id) + "' not found";
}

inline std::string state_unreadable(std::string_view reason) {
  return "Failed to read state.json: " + std::string(reason);
}

inline std::string entry_name_refused(std::string_view name, std::string_view why) {
  return "Invalid entry name '" + std::string(name) + "': " + std::string(why);
}

// Downloads.
inline constexpr std::string_view kHttpBuilderError = "builder error";
// Error texts for the stages of a download request, each one lowercase phrase with no closing
// punctuation.
inline constexpr std::string_view kHttpSendError = "error sending request";
inline constexpr std::string_view kHttpRedirectError = "error following redirect";
inline constexpr std::string_view kHttpBodyError = "request or response body error";
inline constexpr std::string_view kProgressEvent = "download-progress";
inline constexpr std::string_view kSmapiProgressHash = "smapi";

// A space always goes before the reason, so an empty reason leaves a trailing space; (404, "Not
// Found") gives "Download failed with status: 404 Not Found".
inline std::string download_failed_status(long status, std::string_view reason) {
  return "Download failed with status: " + std::to_string(status) + " " + std::string(reason);
}

}  // namespace tarnwick::texts
