#include "commands/game_mods_switch.hpp"

#include <future>
#include <system_error>

#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/game_writes.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

// Copies a profile's "Mods" folder into `dest`, which it creates, leaving out the part files
// and unpack folders of installs under way: they are no mods (yet), and an install that ends
// adds its mod to the game itself.
std::error_code copy_profile_mods(const fs::path& source, const fs::path& dest) {
  return copy_dir_recursive(source, dest, [](const fs::path& entry) {
    const auto name = path_to_utf8(entry);
    return !(name && is_mods_temporary(*name));
  });
}

}  // namespace

std::expected<void, std::string> plan_game_mods_switch(Change& change, const fs::path& source,
                                                       const fs::path& game_mods,
                                                       const std::optional<fs::path>& from) {
  std::error_code ec;
  fs::create_directory(game_mods, ec);
  if (ec) {
    return std::unexpected(
        texts::game_mods_create_failed(path_to_utf8_lossy(game_mods), io_error_to_string(ec)));
  }
  // A profile without a folder leaves the game's mods as they are.
  if (!fs::exists(source, ec)) return {};

  const fs::path backup = game_mods_backup_path(game_mods);
  auto kind = platform::entry_kind(backup);
  if (!kind) return std::unexpected(io_error_to_string(kind.error()));
  if (*kind == platform::EntryKind::real_dir) {
    // Not the program's: no change of it names it. An empty one is in nobody's way.
    if (holds_entries(backup)) {
      return std::unexpected(texts::game_mods_backup_in_way(path_to_utf8_lossy(backup)));
    }
    if (auto e = platform::remove_entry(backup)) return std::unexpected(io_error_to_string(e));
  } else if (*kind != platform::EntryKind::missing) {
    // A file or a link there: the folder cannot take its name, and the entry is not ours.
    return std::unexpected(texts::game_mods_backup_failed(
        path_to_utf8_lossy(game_mods), path_to_utf8_lossy(backup),
        io_error_to_string(std::make_error_code(std::errc::not_a_directory))));
  }

  // What the game's copy gained is found and staged while the new copy is made: the two read
  // different trees (switched to the active profile, the copy leaves the staged entries out by
  // their temporary names), and the comparison then costs the switch little time.
  using Kept = std::expected<std::vector<KeptEntry>, std::string>;
  std::future<Kept> gained;
  if (from)
    gained = std::async(std::launch::async, [&] { return stage_game_writes(game_mods, *from); });
  const fs::path staged = game_mods.parent_path() / temporary_entry_name(file_names::kUnpackSuffix);
  std::error_code copy_error = copy_profile_mods(source, staged);
  Kept kept = from ? gained.get() : Kept(std::vector<KeptEntry>{});
  if (!kept) {
    platform::remove_own_tree(staged);
    return std::unexpected(std::move(kept.error()));
  }
  // The change takes the staged entries over, to put them or, on failure, to remove them.
  if (from) plan_keeping_game_writes(change, *kept, *from);
  // Switched to the profile that is active: its new copy holds what the game's copy gained.
  for (std::size_t i = 0; !copy_error && from && *from == source && i < kept->size(); ++i) {
    copy_error = platform::remove_tree(staged / (*kept)[i].name);
    if (!copy_error) copy_error = copy_as_is((*kept)[i].staged, staged / (*kept)[i].name);
  }
  if (copy_error) {
    platform::remove_own_tree(staged);
    return std::unexpected(io_error_to_string(copy_error));
  }
  // With no profile's copy in the game before, the earlier mods are the game's own, kept when
  // there are any.
  std::optional<fs::path> keep;
  if (!from && holds_entries(game_mods)) keep = first_switch_keep_folder(game_mods);
  change.swap_game_mods(staged, game_mods, std::move(keep));
  return {};
}

}  // namespace tarnwick
