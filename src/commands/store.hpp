// The program folder, "state.json" and the file helpers that the command bodies share.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "commands/records.hpp"
#include "platform/platform.hpp"

namespace tarnwick {

// Orders every change of "state.json": held from reading the state to writing it back.
inline std::mutex state_lock;

// The program folder: "Fernhollow" in the roaming application-data folder, or in "."
// when that cannot be found. Creates nothing.
std::filesystem::path app_data_dir();

// The stored state; the default state when "state.json" does not exist.
std::expected<AppState, std::string> load_state(const std::filesystem::path& app_dir);

// Replaces "state.json" whole through a temporary file and a rename.
std::expected<void, std::string> save_state(const std::filesystem::path& app_dir,
                                            const AppState& state);

// A profile's folder, "profiles" joined with the id in the program folder, and the "Mods"
// folder inside it. Neither checks nor creates anything.
std::filesystem::path profile_dir(const std::filesystem::path& app_dir, std::string_view id);
std::filesystem::path profile_mods_dir(const std::filesystem::path& app_dir, std::string_view id);

// The game folder when some entry exists there.
std::optional<std::filesystem::path> find_game_path();

// A short name for a temporary entry of this process, unique within the run and of a length
// that does not depend on the entry it stands in for: ".tarnwick-<pid>-<n>" + `suffix`.
std::string temporary_entry_name(std::string_view suffix);

// True for the name of a download's part file or an unpack folder (temporary_entry_name with
// ".part" or ".unpack"), of any process: entries that are no mod of the folder they lie in.
bool is_mods_temporary(std::string_view name);

// Removes what processes that are no longer running left behind when they were killed in the
// middle of a write: "state.json.<pid>.<n>.tmp" in the program folder, download parts and
// unpack folders (is_mods_temporary) directly inside each profile's "Mods" folder and the
// game's "Mods" folder, and an old "Mods" folder set aside for removal (".discard") in the game
// folder. Entries of running processes, and every other entry, stay. Failures are passed over.
void remove_stale_temporaries(const std::filesystem::path& app_dir);

// Copies a folder tree into `dest`, which it creates; stops at the first error.
std::error_code copy_dir_recursive(const std::filesystem::path& source,
                                   const std::filesystem::path& dest);

// SHA-256 of a file as 64 lower-case hexadecimal digits.
std::expected<std::string, std::string> hash_file(const std::filesystem::path& path);

// A SHA-256 digest as 64 lower-case hexadecimal digits, high half of each byte first.
std::string sha256_hex(const platform::Sha256::Digest& digest);

// Refuses a name that could reach outside a "Mods" folder, or that holds NUL.
std::expected<void, std::string> check_entry_name(std::string_view name);

// Refuses, with the refusal of check_entry_name, an id or name that holds NUL: the system would
// read the path that it becomes part of only up to there.
std::expected<void, std::string> refuse_nul(std::string_view name);

// Refuses a path argument that holds NUL, for the same reason.
std::expected<void, std::string> check_path_text(std::string_view path);

// The whole file as UTF-8 text.
std::expected<std::string, std::error_code> read_text_file(const std::filesystem::path& path);

// A regular file opened for reading, and its size at opening: readers stop there, so a file
// that grows meanwhile is no endless read. A pipe, a device or the like fails with
// IoFailure::not_regular_file (without waiting on it), a folder with the system's error.
struct RegularFile {
  platform::File file;
  std::uint64_t size;
};
std::expected<RegularFile, std::error_code> open_regular_file(const std::filesystem::path& path);

// The text of an error of opening or reading `path`: the not-regular refusal names the path.
std::string file_error_text(const std::filesystem::path& path, const std::error_code& error);

// A path as UTF-8 text, or none when it is not valid Unicode.
std::optional<std::string> path_to_utf8(const std::filesystem::path& path);

// A path as UTF-8 text, what is not valid Unicode replaced by U+FFFD.
std::string path_to_utf8_lossy(const std::filesystem::path& path);

// UTF-8 text (a command argument) as a path; on Windows a std::string would be read in the
// system's ANSI code page instead.
std::filesystem::path path_from_utf8(std::string_view text);

// Commands.
AppState load_profiles();
std::expected<void, std::string> save_state_cmd(const AppState& state);

}  // namespace tarnwick
