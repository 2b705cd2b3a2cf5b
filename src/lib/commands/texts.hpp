// Fixed texts of the command bodies, spelled exactly as the page receives them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/stall_watch.hpp"
#include "commands/file_names.hpp"

namespace tarnwick::texts {

// Reasons that callers join into longer texts, or that the functions below take as arguments.
inline constexpr std::string_view kInvalidUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view kNotRegularFile = "not a regular file";
// Reading or writing a pipe, a device or the like would block or never end.
inline std::string not_regular_file(std::string_view path) {
  // The path is put in single quotes as given, with nothing escaped.
  return "'" + std::string(path) + "' is not a regular file";
}
// An entry that a look through a folder tree could not read.
inline std::string entry_unreadable(std::string_view path, std::string_view reason) {
  // tree_diff_error_text passes the text from io_error_to_string as the reason.
  return "Could not read '" + std::string(path) + "': " + std::string(reason);
}
inline constexpr std::string_view kRandomSourceFailed = "The system's random source failed";
inline constexpr std::string_view kGameNotFound =
    "Could not find Stardew Valley installation. Please ensure the game is installed.";
inline constexpr std::string_view kInvalidPathEncoding = "Invalid path encoding";

// A "Mods.bak" that no switch of this program recorded: the user's own, never taken over.
inline std::string game_mods_backup_in_way(std::string_view backup) {
  // backup is named in quotes and the user is told to clear it; nothing is moved for them.
  return "The folder '" + std::string(backup) +
         "' holds files that this program did not put there. Move them to another place or "
         "remove the folder, then switch again.";
}

// The program's own records read back: the journal of a change, the lock file.
inline std::string journal_unfinished(std::string_view journal, std::string_view reason) {
  // reason sits mid-sentence and is followed by a period and advice.
  return "An earlier change recorded in '" + std::string(journal) +
         "' could not be finished: " + std::string(reason) +
         ". Make sure that the program's and the game's folders can be changed, then try again.";
}
inline std::string journal_set_aside(std::string_view journal, std::string_view kept,
                                     std::string_view why) {
  // why goes in parentheses, and kept is the name under which the damaged journal was set aside.
  return "The record of an earlier change '" + std::string(journal) +
         "' is damaged (" + std::string(why) + "), so nothing in it was done; it was kept as '" +
         std::string(kept) + "'. Check the folders it names, then remove it.";
}
inline std::string journal_names_foreign_path(std::string_view what) {
  // A why for journal_set_aside, in the form "it names <what> that …", so what should read as a
  // noun phrase.
  return "it names " + std::string(what) + " that no change of this program makes";
}
inline std::string another_instance_busy(std::string_view app_dir) {
  // StateStore::lock uses this when the wait for the lock file timed out; nothing was changed at
  // that point.
  return "Another instance of the program is busy with a change in '" + std::string(app_dir) +
         "'. Nothing was changed. Wait for it to finish or close it, then try again.";
}
inline std::string lock_file_unusable(std::string_view lock_file, std::string_view reason) {
  // StateStore::lock uses this for every lock failure other than a timeout.
  return "The lock file '" + std::string(lock_file) + "' cannot be used: " + std::string(reason) +
         ". Remove it (the program makes a new one), then try again.";
}

// A step of replacing the game's "Mods" folder that failed, naming the folders involved.
inline std::string game_mods_create_failed(std::string_view mods, std::string_view reason) {
  // The reason follows a colon, as in the next two texts.
  return "Could not create the folder '" + std::string(mods) + "': " + std::string(reason);
}
inline std::string game_mods_backup_failed(std::string_view mods, std::string_view backup,
                                           std::string_view reason) {
  return "Could not move the folder '" + std::string(mods) + "' to '" + std::string(backup) +
         "': " + std::string(reason);
}
inline std::string game_mods_restore_failed(std::string_view mods, std::string_view backup,
                                            std::string_view reason) {
  // Names both folders, the game's folder and its backup.
  return "Could not put the earlier folder '" + std::string(mods) + "' back from '" +
         std::string(backup) + "': " + std::string(reason);
}

inline std::string profile_not_found(std::string_view id) {
  // find_profile returns this text when no profile has the id.
  return "Profile '" + std::string(id) + "' not found";
}

inline std::string profile_unparsable(std::string_view reason) {
  return "Failed to parse profile configuration: " + std::string(reason);
}

inline std::string profile_mods_dir_failed(std::string_view reason) {
  return "Failed to create mods directory for profile: " + std::string(reason);
}

// The names an imported profile tries when its own is taken: "N (Imported)" for number 1, then
// "N (Imported 2)", "N (Imported 3)" and so on.
inline std::string imported_name(std::string_view name, std::uint32_t number) {
  // Worked cases: 0 and 1 give "N (Imported)", 2 gives "N (Imported 2)". Any number below 2 gives
  // the plain form.
  std::string out(name);
  out += number < 2 ? " (Imported)" : " (Imported " + std::to_string(number) + ")";
  return out;
}

inline std::string state_unreadable(std::string_view reason) {
  // load_state wraps both file errors and parse errors in this text.
  return "Failed to read state.json: " + std::string(reason);
}

inline std::string entry_name_refused(std::string_view name, std::string_view why) {
  // why is one of the reasons such as kHoldsNul.
  return "Invalid entry name '" + std::string(name) + "': " + std::string(why);
}
inline constexpr std::string_view kHoldsNul = "the name holds a NUL character";

inline std::string path_refused(std::string_view path, std::string_view why) {
  return "Invalid path '" + std::string(path) + "': " + std::string(why);
}
inline constexpr std::string_view kPathHoldsNul = "the path holds a NUL character";

// Downloads.
inline constexpr std::string_view kHttpBuilderError = "builder error";
// Unlike the error texts around them, kProgressEvent and kSmapiProgressHash below are not
// sentences.
inline constexpr std::string_view kHttpSendError = "error sending request";
inline constexpr std::string_view kHttpRedirectError = "error following redirect";
inline constexpr std::string_view kHttpBodyError = "request or response body error";
inline constexpr std::string_view kProgressEvent = "download-progress";
inline constexpr std::string_view kSmapiProgressHash = "smapi";
inline constexpr std::string_view kDownloadOutOfMemory =
    "The download is larger than the memory available to hold it";

inline std::string download_failed_status(long status, std::string_view reason) {
  // The status number comes before the reason, for example 404 with "Not Found" gives "Download
  // failed with status: 404 Not Found".
  return "Download failed with status: " + std::to_string(status) + " " + std::string(reason);
}

inline std::string download_hash_mismatch(std::string_view expected, std::string_view actual) {
  // Both hashes are shown as given: the expected one first, then the one received.
  return "The downloaded file does not match its hash: expected SHA-256 " + std::string(expected) +
         ", received " + std::string(actual);
}

// `amount` in whole mebibytes when it is one, else in bytes.
inline std::string byte_amount(std::uint64_t amount) {
  // kMiB is 1048576. So 2097152 gives "2 MiB", 1500000 gives "1500000 bytes", and 0 gives "0 MiB"
  // because 0 divides evenly.
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (amount % kMiB == 0) return std::to_string(amount / kMiB) + " MiB";
  return std::to_string(amount) + " bytes";
}

inline std::string download_disk_full(std::uint64_t min_free) {
  // min_free is shown in the form byte_amount chooses.
  return "The download was stopped: it would leave less than " + byte_amount(min_free) +
         " free on the disk";
}

inline std::string download_stalled(std::int64_t stall_ms) {
  // The milliseconds are written out by stall_span, which is declared in stall_watch.hpp.
  return "The download was stopped: no data arrived for " +
         stall_span(std::chrono::milliseconds(stall_ms));
}

inline std::string download_too_slow(std::uint64_t low_speed_bytes, std::int64_t stall_ms) {
  // Both amounts are formatted by helpers from stall_watch.hpp.
  return "The download was stopped: less than " + low_speed_amount(low_speed_bytes) +
         " arrived in " + stall_span(std::chrono::milliseconds(stall_ms));
}

inline constexpr std::string_view kSha256Unavailable = "SHA-256 is not available";

// Archives.
inline constexpr std::string_view kZipInvalid = "invalid Zip archive: ";
inline constexpr std::string_view kZipUnsupported = "unsupported Zip archive: ";
inline constexpr std::string_view kZipIo = "i/o error: ";
inline constexpr std::string_view kZipFileNotFound = "specified file not found in archive";
inline constexpr std::string_view kZipPasswordRequired = "Password required to decrypt file";

inline std::string zip_encrypted_entry() {
  // Gives "unsupported Zip archive: Password required to decrypt file".
  return std::string(kZipUnsupported) + std::string(kZipPasswordRequired);
}

inline std::string zip_entry_over_size(std::string_view name) {
  // Uses the invalid-archive prefix and names the entry in quotes.
  return std::string(kZipInvalid) + "the entry '" + std::string(name) +
         "' holds more data than its stated size";
}

inline std::string unpack_disk_full(std::uint64_t min_free) {
  // Matches the download's disk-full text, with the same byte_amount form.
  return "The archive was not unpacked: its files would leave less than " + byte_amount(min_free) +
         " free on the disk";
}

// The mod loader.
inline constexpr std::string_view kSmapiGameNotFound =
    "Could not determine the Stardew Valley installation path. Please ensure Stardew Valley is "
    "installed.";

inline std::string smapi_payload_missing() {
  // The payload's file name comes from file_names, so this text follows any rename of it.
  return "SMAPI installer does not contain " + std::string(file_names::kSmapiPayload);
}

inline std::string loader_file_not_replaceable(std::string_view path, std::string_view reason) {
  // The path is quoted and the reason follows a colon.
  return "Cannot replace the loader file '" + std::string(path) + "': " + std::string(reason);
}

inline constexpr std::string_view kSmapiPayloadTooLarge =
    "The loader's installer holds more than the memory available to unpack it";

inline std::string smapi_unsafe_path(std::string_view name) {
  // The entry name is appended as given, with no quotes.
  return "Rejected unsafe path in zip: " + std::string(name);
}

}  // namespace tarnwick::texts
