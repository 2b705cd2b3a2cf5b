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

// Plans, within `change`, bringing into `profile_mods` every file that `game_mods` (the game's
// copy of it) holds and `profile_mods` lacks or holds with other bytes. Each entry of the
// profile's "Mods" that gained something is put anew: the game's copy of it, with what only the
// profile's holds (what the game deleted) kept. Links come back as links. Entries of installs
// under way are left out. A special file, or a file that cannot be read, fails with a text that
// names it, before anything changes. Gives the entries put anew: each one's name and where it
// is staged.
struct KeptEntry {
  std::filesystem::path name;
  std::filesystem::path staged;
};
std::expected<std::vector<KeptEntry>, std::string> plan_keeping_game_writes(
    Change& change, const std::filesystem::path& game_mods,
    const std::filesystem::path& profile_mods);

// Copies `source` to `dest` as it is: a real folder with everything inside it, a link as the link
// itself, a file with its content and time.
std::error_code copy_as_is(const std::filesystem::path& source, const std::filesystem::path& dest);

}  // namespace tarnwick
