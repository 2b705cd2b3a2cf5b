// What the game and the user wrote into the game's copy of the active profile (the settings that
// mods keep in their folders, a mod dropped in by hand) belongs to that profile: before a switch
// replaces the game's "Mods", it is brought into the profile's folder with the same change.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/change.hpp"

namespace tarnwick {

// An entry of a profile's "Mods" to be put anew, and where it is staged beside its place.
struct KeptEntry {
  std::filesystem::path name;
  std::filesystem::path staged;
};

// Stages, beside their places in `profile_mods`, the entries to bring back from `game_mods`
// (the game's copy of it): each entry of the profile's "Mods" in which the game's copy holds a
// file that the profile's lacks or holds with other bytes, as the game's copy of it with what
// only the profile's holds (what the game deleted) kept. Links come back as links. Entries of
// installs under way are left out. A special file, or a file that cannot be read, fails with a
// text that names it, and nothing is left staged. Touches no change: it may run beside other
// work.
std::expected<std::vector<KeptEntry>, std::string> stage_game_writes(
    const std::filesystem::path& game_mods, const std::filesystem::path& profile_mods);

// Plans, within `change`, putting the staged entries in their places in `profile_mods`.
void plan_keeping_game_writes(Change& change, const std::vector<KeptEntry>& kept,
                              const std::filesystem::path& profile_mods);

// Copies `source` to `dest` as it is: a real folder with everything inside it, a link as the link
// itself, a file with its content and time.
std::error_code copy_as_is(const std::filesystem::path& source, const std::filesystem::path& dest);

}  // namespace tarnwick
