// The profile commands: the list of profiles in the state, their folders, and applying one to
// the game's "Mods" folder.
#pragma once

#include <expected>
#include <string>

#include "commands/records.hpp"

namespace tarnwick {

std::expected<AppState, std::string> create_profile(const std::string& name);
std::expected<AppState, std::string> rename_profile(const std::string& profile_id,
                                                    const std::string& new_name);
std::expected<AppState, std::string> delete_profile(const std::string& profile_id);
std::expected<AppState, std::string> switch_profile(const std::string& profile_id);
std::expected<AppState, std::string> import_profile(const std::string& profile_json);
std::expected<std::string, std::string> export_profile_config(const std::string& profile_id);
std::expected<std::string, std::string> get_profile_mods_dir(const std::string& profile_id);

}  // namespace tarnwick
