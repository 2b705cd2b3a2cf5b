// The two commands that download before they install, reporting "download-progress".
#pragma once

#include <expected>
#include <string>

#include "commands/records.hpp"
#include "shell/request.hpp"

namespace tarnwick {

// Downloads url into the profile's mods folder under file_name and reports progress as it goes. An
// archive is unpacked into its folder and then deleted. The result is the updated state, or an
// error text.
std::expected<AppState, std::string> download_mod_to_profile(shell::Window& window,
                                                             const std::string& profile_id,
                                                             const std::string& url,
                                                             const std::string& file_name,
                                                             ModRef mod_ref);

// Downloads the SMAPI archive into memory, then installs it into the game folder that is found.
// Fails with a text when no game is found.
std::expected<void, std::string> download_and_install_smapi(shell::Window& window,
                                                            const std::string& url);

}  // namespace tarnwick
