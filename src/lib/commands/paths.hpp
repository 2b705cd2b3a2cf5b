// Names and paths: the program folder, a profile's folders, the game folder, the names of
// temporary entries, the checks of names and paths that the page gives, and paths as UTF-8.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The program folder: "Fernhollow" in the roaming application-data folder, or in "."
// when that cannot be found. Creates nothing.
std::filesystem::path app_data_dir();

// A profile's folder, "profiles" joined with the id in the program folder, and the "Mods"
// folder inside it. Neither checks nor creates anything.
std::filesystem::path profile_dir(const std::filesystem::path& app_dir, std::string_view id);
std::filesystem::path profile_mods_dir(const std::filesystem::path& app_dir, std::string_view id);

// The game folder when some entry exists there.
std::optional<std::filesystem::path> find_game_path();

// The game folder's "Mods" folder; checks and creates nothing.
std::filesystem::path game_mods_path(const std::filesystem::path& game);

// Where the game's earlier "Mods" waits while a switch replaces it: "Mods.bak" beside it.
std::filesystem::path game_mods_backup_path(const std::filesystem::path& game_mods);

// Where the first switch keeps the mods that the game had before any profile was applied:
// "Mods.original" in the game folder, or "Mods.original-2", "-3", … when that is taken.
std::filesystem::path first_switch_keep_folder(const std::filesystem::path& game_mods);

// A short name for a temporary entry of this process, unique within the run and of a length
// that does not depend on the entry it stands in for: ".tarnwick-<pid>-<n>" + `suffix`.
std::string temporary_entry_name(std::string_view suffix);

// The name of the temporary file that a new "state.json" is written to, unique within the run:
// "state.json.<pid>.<n>.tmp".
std::string state_temporary_name();

// True for "state.json.<pid>.<n>.tmp", the form of state_temporary_name, of any process.
bool is_state_temporary(std::string_view name);

// True for the name of a download's part file, an unpack folder or an entry set aside
// (temporary_entry_name with ".part", ".unpack" or ".discard"), of any process: entries that are
// no mod of the folder they lie in.
bool is_mods_temporary(std::string_view name);

// True for those names and for the folder of a loader install of the previous version
// (".loader"): every temporary entry name that the program makes or made.
bool is_own_temporary(std::string_view name);

// True for temporary_entry_name with `suffix` of a process that no longer runs.
bool is_temporary_of_ended_process(std::string_view name, std::string_view suffix);

// Removes what processes that are no longer running left behind when they were killed in the
// middle of a write: "state.json.<pid>.<n>.tmp" in the program folder, profile folders being
// made or removed (".unpack", ".discard") in "profiles", the entries of is_mods_temporary
// directly inside each profile's "Mods" folder and the game's "Mods" folder, and in the game
// folder the copies of a switch and the loader's swap folders (".unpack") and what was set aside
// for removal (".discard"), read-only marks and all. Entries of running processes, and every
// other entry, stay. Failures are passed over: what cannot go now is tried again at the next
// start.
void remove_stale_temporaries(const std::filesystem::path& app_dir);

// Refuses a name that could reach outside a "Mods" folder, or that holds NUL.
std::expected<void, std::string> check_entry_name(std::string_view name);

// The one rule for a profile id that becomes a folder name: the rule of check_entry_name, with
// its text, checked before anything is read or written.
std::expected<void, std::string> check_profile_id(std::string_view id);

// Refuses, with the refusal of check_entry_name, an id or name that holds NUL: the system would
// read the path that it becomes part of only up to there.
std::expected<void, std::string> refuse_nul(std::string_view name);

// Refuses a path argument that holds NUL, for the same reason.
std::expected<void, std::string> check_path_text(std::string_view path);

// A path as UTF-8 text, or none when it is not valid Unicode.
std::optional<std::string> path_to_utf8(const std::filesystem::path& path);

// A path as UTF-8 text, what is not valid Unicode replaced by U+FFFD.
std::string path_to_utf8_lossy(const std::filesystem::path& path);

// UTF-8 text (a command argument) as a path; on Windows a std::string would be read in the
// system's ANSI code page instead.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace tarnwick
