#include "commands/game_files.hpp"

#include <cerrno>
#include <filesystem>

#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

std::optional<fs::path> game_mods_folder() {
  auto game = find_game_path();
  if (!game) return std::nullopt;
  return game_mods_path(*game);
}

// Replaces `target` whole through a temporary file of this process beside it.
std::expected<void, ReplaceFailure> replace_config_file(const fs::path& target,
                                                        const std::string& content,
                                                        bool keep_access) {
  return replace_whole(target, content,
                       target.parent_path() / temporary_entry_name(file_names::kTemporaryFileSuffix),
                       keep_access);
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
  if (!fs::exists(status)) {
    if (auto written = replace_config_file(target, content, false); !written) {
      return std::unexpected(io_error_to_string(written.error().error));
    }
    return {};
  }
  if (fs::is_directory(status)) {
    return std::unexpected(io_error_to_string(std::error_code(EISDIR, std::system_category())));
  }
  // A pipe or a device would block the window or take the write for ever.
  if (!fs::is_regular_file(status)) return std::unexpected(texts::not_regular_file(path));
  // Through a link, the file that it names is written and the link stays.
  if (fs::is_symlink(fs::symlink_status(target, ec))) target = fs::canonical(target, ec);
  if (ec) return std::unexpected(io_error_to_string(ec));

  // Opening it for writing asks whether it may be written at all: a file that may not is
  // refused, unchanged.
  auto existing = platform::File::open_write(target);
  if (!existing) return std::unexpected(io_error_to_string(existing.error()));
  auto info = existing->info();
  if (!info) return std::unexpected(io_error_to_string(info.error()));
  // A file of one name is replaced whole, keeping its owner, group and permissions. One with
  // other names (hard links) keeps them only when it is written in place; so does one whose
  // folder takes no new file or whose owner this process may not give a new file.
  if (info->links == 1) {
    existing->close();
    auto replaced = replace_config_file(target, content, true);
    if (replaced) return {};
    if (!replaced.error().in_place)
      return std::unexpected(io_error_to_string(replaced.error().error));
    existing = platform::File::open_write(target);
    if (!existing) return std::unexpected(io_error_to_string(existing.error()));
  }
  if (auto e = write_in_place(*existing, content)) return std::unexpected(io_error_to_string(e));
  return {};
}

std::expected<std::string, std::string> compute_file_hash(const std::string& path) {
  if (auto ok = check_path_text(path); !ok) return std::unexpected(ok.error());
  return hash_file(path_from_utf8(path));
}

}  // namespace tarnwick
