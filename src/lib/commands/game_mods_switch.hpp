// Replacing the game's "Mods" folder with a copy of a profile's, as one move of a change: the
// copy is made under a temporary name in the game folder while the game's mods stay as they
// are, and takes the place of "Mods" with the change; the earlier "Mods" waits as "Mods.bak"
// until the state names the new profile.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/change.hpp"

namespace tarnwick {

// Plans the switch of the game's "Mods" (`game_mods`) to a copy of `source` within `change`.
// `from` is the "Mods" folder of the profile active before the switch: what the game's copy of
// it gained goes back into it first (plan_keeping_game_writes). With none, the earlier mods are
// the game's own and are kept (first_switch_keep_folder). A profile without a folder leaves the
// game's mods as they are. A failure leaves nothing made but, at most, an empty "Mods".
std::expected<void, std::string> plan_game_mods_switch(
    Change& change, const std::filesystem::path& source, const std::filesystem::path& game_mods,
    const std::optional<std::filesystem::path>& from);

}  // namespace tarnwick
