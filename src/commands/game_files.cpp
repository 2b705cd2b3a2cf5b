#include "commands/game_files.hpp"

#include <filesystem>
#include <span>

#include "commands/io_error.hpp"
#include "commands/store.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

std::optional<fs::path> game_mods_folder() {
  auto game = find_game_path();
  if (!game) return std::nullopt;
  return *game / texts::kGameModsFolderName;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> get_game_mods_dir() {
  auto mods = game_mods_folder();
  if (!mods) return std::nullopt;
  std::error_code ec;
  fs::create_directory(*mods, ec);
  if (ec) return std::unexpected(io_error_to_string(ec));
  return path_to_utf8(*mods);
}

std::optional<std::string> get_stardew_mods_dir() {
  auto mods = game_mods_folder();
  if (!mods) return std::nullopt;
  return path_to_utf8_lossy(*mods);
}

std::expected<std::string, std::string> read_config_file(const std::string& path) {
  if (auto ok = check_path_text(path); !ok) return std::unexpected(ok.error());
  auto text = read_text_file(path_from_utf8(path));
  if (!text) return std::unexpected(io_error_to_string(text.error()));
  return std::move(*text);
}

std::expected<void, std::string> write_config_file(const std::string& path,
                                                   const std::string& content) {
  if (auto ok = check_path_text(path); !ok) return std::unexpected(ok.error());
  auto file = platform::File::create(path_from_utf8(path));
  if (!file) return std::unexpected(io_error_to_string(file.error()));
  std::error_code ec = file->write_all(std::as_bytes(std::span(content)));
  if (!ec) ec = file->close();
  if (ec) return std::unexpected(io_error_to_string(ec));
  return {};
}

std::expected<std::string, std::string> compute_file_hash(const std::string& path) {
  if (auto ok = check_path_text(path); !ok) return std::unexpected(ok.error());
  return hash_file(path_from_utf8(path));
}

}  // namespace tarnwick
