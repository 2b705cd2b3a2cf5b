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

// Why a replacement through a temporary file did not happen, and whether writing in place
// may still keep what the file has: the folder takes no new file, or the new file cannot be
// given the old one's owner.
struct ReplaceFailure {
  std::error_code error;
  bool in_place = false;
};

bool is_refusal(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// Writes `content` into a temporary file beside `target`, which then takes the target's place
// once it is complete and on the disk: a crash leaves the old file or the new one, whole.
// With `keep_access` the new file takes the old one's owner, group and permissions.
std::expected<void, ReplaceFailure> replace_whole(const fs::path& target,
                                                  const std::string& content, bool keep_access) {
  const fs::path temp = target.parent_path() / temporary_entry_name(texts::kTemporaryFileSuffix);
  auto fail = [&](std::error_code error, bool in_place) -> std::expected<void, ReplaceFailure> {
    platform::remove_entry(temp);
    return std::unexpected(ReplaceFailure{error, in_place});
  };
  {
    auto file = platform::File::create(temp);
    if (!file) return std::unexpected(ReplaceFailure{file.error(), is_refusal(file.error())});
    if (auto e = file->write_all(std::as_bytes(std::span(content)))) return fail(e, false);
    if (auto e = file->sync()) return fail(e, false);
    if (auto e = file->close()) return fail(e, false);
  }
  if (keep_access) {
    if (auto e = platform::replace_keeping_access(temp, target)) return fail(e, is_refusal(e));
  } else if (auto e = platform::replace_file(temp, target)) {
    return fail(e, false);
  }
  platform::sync_dir(target.parent_path().empty() ? fs::path(".") : target.parent_path());
  return {};
}

// Writes `content` over the open file from its start and cuts off what followed. The room is
// set aside first, so that a full disk fails before the old content is touched.
std::error_code write_in_place(platform::File& file, const std::string& content) {
  if (auto e = file.reserve(content.size())) return e;
  if (auto e = file.write_all(std::as_bytes(std::span(content)))) return e;
  if (auto e = file.truncate(content.size())) return e;
  if (auto e = file.sync()) return e;
  return file.close();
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
    if (auto written = replace_whole(target, content, false); !written) {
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
    auto replaced = replace_whole(target, content, true);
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
