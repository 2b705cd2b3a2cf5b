/*
 * Finds the per-user folders on Linux from the XDG environment variables, falling back to paths
 * under $HOME. A variable that is unset, empty or holds a relative path counts as absent: with
 * XDG_DATA_HOME unset and HOME=/home/u, local_app_data_dir gives /home/u/.local/share.
 */
#include <cstdlib>

#include "platform/platform.hpp"

namespace tarnwick::platform {
namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// The XDG base folder `var`, else $HOME joined with `fallback`.
std::optional<std::filesystem::path> xdg_dir(const char* var, const char* fallback) {
  if (auto dir = env_path(var)) return dir;
  if (auto home = env_path("HOME")) return *home / fallback;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() {
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> local_app_data_dir() {
  return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path game_folder() {
  // When no data folder is found, the path is built on "." and so is relative to the working
  // folder.
  auto base = local_app_data_dir().value_or(".");
  return base / "Steam" / "steamapps" / "common" / "Stardew Valley";
}

}  // namespace tarnwick::platform
