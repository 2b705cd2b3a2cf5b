// The profile commands: the list of profiles in the state, their folders, and applying one to
// the game's "Mods" folder.
#pragma once

#include <expected>
#include <string>

#include "commands/records.hpp"

namespace tarnwick {

class StateStore;

// Returns the new state, with the new profile last in the list; its folder with an empty "Mods"
// comes into place together with the state change, so a failed change leaves no folder.
std::expected<AppState, std::string> create_profile(StateStore& store, const std::string& name);
std::expected<AppState, std::string> rename_profile(StateStore& store,
                                                    const std::string& profile_id,
                                                    const std::string& new_name);
// Refuses an id that fails check_profile_id before the state is read; the folder goes even when no
// listed profile has the id.
std::expected<AppState, std::string> delete_profile(StateStore& store,
                                                    const std::string& profile_id);
// Needs the game folder; the game's "Mods" switches to the profile's mods with the same state
// change.
std::expected<AppState, std::string> switch_profile(StateStore& store,
                                                    const std::string& profile_id);
// The profile gets a fresh id, and a name no profile has.
std::expected<AppState, std::string> import_profile(StateStore& store,
                                                    const std::string& profile_json);
std::expected<std::string, std::string> export_profile_config(StateStore& store,
                                                              const std::string& profile_id);
// Creates the folder if needed and returns it as UTF-8.
std::expected<std::string, std::string> get_profile_mods_dir(StateStore& store,
                                                             const std::string& profile_id);

}  // namespace tarnwick
