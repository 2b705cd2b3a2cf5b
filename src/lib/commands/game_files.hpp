// The game's "Mods" folder lookups and the file commands the page uses for files it names.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace tarnwick {

// The game's "Mods" folder, created when missing; none without a game folder.
std::expected<std::optional<std::string>, std::string> get_game_mods_dir();
// The game's "Mods" folder as text, whether or not it exists; none without a game folder.
std::optional<std::string> get_stardew_mods_dir();

std::expected<std::string, std::string> read_config_file(const std::string& path);
std::expected<void, std::string> write_config_file(const std::string& path,
                                                   const std::string& content);
std::expected<std::string, std::string> compute_file_hash(const std::string& path);

}  // namespace tarnwick
