#include "commands/game_files.hpp"

#include <cerrno>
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
  const fs::path file = path_from_utf8(path);
  auto text = read_text_file(file);
  if (!text) return std::unexpected(file_error_text(file, text.error()));
  return std::move(*text);
}

std::expected<void, std::string> write_config_file(const std::string& path,
                                                   const std::string& content) {
  if (auto ok = check_path_text(path); !ok) return std::unexpected(ok.error());
  fs::path target = path_from_utf8(path);
  std::error_code ec;
  const fs::file_status status = fs::status(target, ec);  // links followed
  if (fs::exists(status)) {
    if (fs::is_directory(status)) {
      return std::unexpected(io_error_to_string(std::error_code(EISDIR, std::system_category())));
    }
    // A pipe or a device would block the window or take the write for ever.
    if (!fs::is_regular_file(status)) return std::unexpected(texts::not_regular_file(path));
    // Through a link, the file that it names is replaced and the link stays.
    if (fs::is_symlink(fs::symlink_status(target, ec))) target = fs::canonical(target, ec);
    if (ec) return std::unexpected(io_error_to_string(ec));
  }
  // The new content goes to a temporary file beside the target, which replaces it only once
  // it is complete and on the disk: a crash leaves the old file or the new one, whole.
  const fs::path temp = target.parent_path() / temporary_entry_name(texts::kTemporaryFileSuffix);
  auto fail = [&](std::error_code error) -> std::expected<void, std::string> {
    platform::remove_entry(temp);
    return std::unexpected(io_error_to_string(error));
  };
  {
    auto file = platform::File::create(temp);
    if (!file) return std::unexpected(io_error_to_string(file.error()));
    if (auto e = file->write_all(std::as_bytes(std::span(content)))) return fail(e);
    if (auto e = file->sync()) return fail(e);
    if (auto e = file->close()) return fail(e);
  }
  // The file keeps its permissions.
  if (fs::exists(status)) fs::permissions(temp, status.permissions(), ec);
  if (auto e = platform::replace_file(temp, target)) return fail(e);
  platform::sync_dir(target.parent_path().empty() ? fs::path(".") : target.parent_path());
  return {};
}

std::expected<std::string, std::string> compute_file_hash(const std::string& path) {
  if (auto ok = check_path_text(path); !ok) return std::unexpected(ok.error());
  return hash_file(path_from_utf8(path));
}

}  // namespace tarnwick
