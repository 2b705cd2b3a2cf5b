// The mods of a profile: its "Mods" folder and its list of ModRef, kept side by side and
// mirrored into the game's "Mods" folder while the profile is the active one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "commands/archive.hpp"
#include "commands/records.hpp"

namespace tarnwick {

class StateStore;

// A file name ending in ".zip" in any letter case is unpacked on install.
bool is_mod_archive(std::string_view file_name);

// The folder a mod archive is unpacked into: the file name followed by "_extracted".
std::string unpack_folder_name(std::string_view file_name);

// Unpacks `archive` into a new folder under a temporary name inside `mods_dir`, and gives its
// path. When anything fails, the folder is removed.
std::expected<std::filesystem::path, std::string> unpack_to_staging(
    ZipArchive& archive, const std::filesystem::path& mods_dir);

// The common end of an install, under the state's locks: lists `entry` in the profile unless
// its hash is listed there, moves `staged` (made beside it) to `file_name` in `mods_dir`,
// mirrors it into the game's "Mods" folder when the profile is the active one, and writes
// "state.json". Until the state is written, what was under those names waits aside; when
// anything fails it comes back, and `staged` is removed whatever happens.
std::expected<AppState, std::string> complete_mod_install(
    StateStore& store, std::string_view profile_id, const std::filesystem::path& mods_dir,
    const ModRef& entry, const std::filesystem::path& staged, std::string_view file_name);

// How an install puts the mod's file at the path given and opens that file as an archive.
struct ModFile {
  std::function<std::expected<void, std::string>(const std::filesystem::path&)> put;
  std::function<std::expected<ZipArchive, std::string>(const std::filesystem::path&)> open_archive;
};

// The install of a mod into a profile, from bytes or from a download. Refuses, before anything
// is written, a `file_name` or `mod_ref.file_name` that could reach outside a "Mods" folder and
// such a profile id (it becomes a folder name), and a profile that the state does not list.
// Puts the file under a temporary name into the profile's "Mods" folder; a mod archive is
// unpacked into a temporary folder, which takes the unpack folder's name, and the archive file
// is removed. Ends in complete_mod_install; a failure anywhere leaves nothing behind.
std::expected<AppState, std::string> install_into_profile(StateStore& store,
                                                          const std::string& profile_id,
                                                          const std::string& file_name,
                                                          const ModRef& mod_ref,
                                                          const ModFile& mod_file);

// Commands.
std::expected<AppState, std::string> install_mod_to_profile(StateStore& store,
                                                            const std::string& profile_id,
                                                            const std::string& file_name,
                                                            std::span<const std::uint8_t> mod_bytes,
                                                            const ModRef& mod_ref);
std::expected<AppState, std::string> register_mod_with_profile(StateStore& store,
                                                               const std::string& profile_id,
                                                               const ModRef& mod_ref);
std::expected<AppState, std::string> remove_mod_from_profile(StateStore& store,
                                                             const std::string& profile_id,
                                                             const std::string& mod_hash);
bool is_mod_file_present(StateStore& store, const std::string& profile_id,
                         const std::string& file_name, const std::string& expected_hash);

}  // namespace tarnwick
