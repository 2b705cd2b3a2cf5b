#include "commands/game_mods_switch.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <system_error>

#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/state_store.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using Status = std::expected<void, std::string>;

fs::path record_path(const fs::path& app_dir) { return app_dir / file_names::kSwitchRecordFileName; }

fs::path backup_of(const fs::path& game_mods) {
  fs::path backup = game_mods;
  backup.replace_extension(file_names::kGameModsBackupExtension);
  return backup;
}

Status restore_failed(const fs::path& game_mods, const std::error_code& error) {
  return std::unexpected(texts::game_mods_restore_failed(path_to_utf8_lossy(game_mods),
                                                         path_to_utf8_lossy(backup_of(game_mods)),
                                                         io_error_to_string(error)));
}

// Whether `dir` holds any entry; a folder that cannot be listed counts as holding some.
bool holds_entries(const fs::path& dir) {
  bool any = false;
  const std::error_code listed = platform::list_dir(dir, [&](const platform::DirEntry&) {
    any = true;
    return std::make_error_code(std::errc::interrupted);  // one is enough
  });
  return any || (listed && listed != std::errc::interrupted);
}

// Copies a profile's "Mods" folder into `dest`, which it creates, leaving out the part files
// and unpack folders of installs under way: they are no mods (yet), and an install that ends
// adds its mod to the game itself.
std::error_code copy_profile_mods(const fs::path& source, const fs::path& dest) {
  return copy_dir_recursive(source, dest, [](const fs::path& entry) {
    const auto name = path_to_utf8(entry);
    return !(name && is_mods_temporary(*name));
  });
}

// Removes a folder that is the program's own: it first takes a temporary name, so that it is
// never a half-removed folder under a name that means something. Under that name read-only
// marks inside it do not keep it; what still cannot go is removed at a later start.
void discard(const fs::path& dir) {
  const fs::path discarded = dir.parent_path() / temporary_entry_name(file_names::kDiscardSuffix);
  if (platform::rename_entry(dir, discarded)) {
    platform::remove_tree(dir);
    return;
  }
  platform::remove_own_tree(discarded);
}

}  // namespace

fs::path first_switch_keep_folder(const fs::path& game_mods) {
  const fs::path game = game_mods.parent_path();
  fs::path candidate = game / file_names::kKeptModsFolderName;
  for (unsigned n = 2;; ++n) {
    auto kind = platform::entry_kind(candidate);
    if (kind && *kind == platform::EntryKind::missing) return candidate;
    candidate = game / (std::string(file_names::kKeptModsFolderName) + "-" + std::to_string(n));
  }
}

namespace {

std::expected<void, std::string> write_record(const fs::path& app_dir, const fs::path& game_mods,
                                              const std::optional<std::string>& from,
                                              const std::string& to) {
  auto mods = path_to_utf8(game_mods);
  if (!mods) return std::unexpected(std::string(texts::kInvalidPathEncoding));
  const nlohmann::json record = {{"game_mods", *mods},
                                 {"from", from ? nlohmann::json(*from) : nlohmann::json()},
                                 {"to", to},
                                 {"pid", platform::current_process_id()}};
  // On the disk before "Mods" is moved.
  return write_record_file(app_dir, file_names::kSwitchRecordFileName, record.dump(2));
}

void remove_record(const fs::path& app_dir) {
  remove_record_file(app_dir, file_names::kSwitchRecordFileName);
}

}  // namespace

std::expected<GameModsSwitch, std::string> GameModsSwitch::start(
    const fs::path& app_dir, const fs::path& source, const fs::path& game_mods,
    const std::optional<std::string>& from, const std::string& to) {
  GameModsSwitch applied(app_dir, Record{game_mods, from, to});
  std::error_code ec;
  fs::create_directory(game_mods, ec);
  if (ec) {
    return std::unexpected(
        texts::game_mods_create_failed(path_to_utf8_lossy(game_mods), io_error_to_string(ec)));
  }
  if (!fs::exists(source, ec)) {
    // A profile without a folder leaves the game's mods as they are.
    applied.moved_ = false;
    return applied;
  }

  const fs::path backup = backup_of(game_mods);
  auto kind = platform::entry_kind(backup);
  if (!kind) return std::unexpected(io_error_to_string(kind.error()));
  if (*kind == platform::EntryKind::real_dir) {
    // Not the program's: no record names it. An empty one is in nobody's way.
    if (holds_entries(backup)) {
      return std::unexpected(texts::game_mods_backup_in_way(path_to_utf8_lossy(backup)));
    }
    if (auto e = platform::remove_entry(backup)) return std::unexpected(io_error_to_string(e));
  }

  if (auto recorded = write_record(app_dir, game_mods, from, to); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  if (auto e = platform::rename_entry(game_mods, backup)) {
    remove_record(app_dir);
    return std::unexpected(texts::game_mods_backup_failed(
        path_to_utf8_lossy(game_mods), path_to_utf8_lossy(backup), io_error_to_string(e)));
  }
  if (std::error_code copy_error = copy_profile_mods(source, game_mods)) {
    applied.undo();
    return std::unexpected(io_error_to_string(copy_error));
  }
  return applied;
}

std::expected<void, std::string> GameModsSwitch::put_back() {
  const fs::path& game_mods = record_.game_mods;
  const fs::path backup = backup_of(game_mods);
  auto kind = platform::entry_kind(backup);
  if (!kind) return restore_failed(game_mods, kind.error());
  // Without "Mods.bak" the earlier "Mods" was never moved.
  if (*kind == platform::EntryKind::real_dir) {
    // The partial copy steps aside under a temporary name, so that the earlier mods are back
    // at once; removing it can take a while, and what a kill leaves of it goes at a later start.
    const fs::path partial =
        game_mods.parent_path() / temporary_entry_name(file_names::kDiscardSuffix);
    if (auto e = platform::rename_entry(game_mods, partial);
        e && e != std::errc::no_such_file_or_directory) {
      return restore_failed(game_mods, e);
    }
    if (auto e = platform::rename_entry(backup, game_mods)) return restore_failed(game_mods, e);
    platform::remove_own_tree(partial);
  }
  remove_record(app_dir_);
  return {};
}

std::expected<void, std::string> GameModsSwitch::set_aside() {
  const fs::path backup = backup_of(record_.game_mods);
  auto kind = platform::entry_kind(backup);
  if (!kind) return std::unexpected(io_error_to_string(kind.error()));
  if (*kind == platform::EntryKind::real_dir) {
    if (!record_.from && holds_entries(backup)) {
      // The mods the game had before any profile: the user's own, kept.
      if (auto e = platform::rename_entry(backup, first_switch_keep_folder(record_.game_mods))) {
        return std::unexpected(io_error_to_string(e));
      }
    } else {
      discard(backup);
    }
  }
  remove_record(app_dir_);
  return {};
}

void GameModsSwitch::undo() {
  if (moved_) (void)put_back();
}

void GameModsSwitch::finish() {
  if (moved_) (void)set_aside();
}

std::expected<void, std::string> complete_interrupted_switch(const fs::path& app_dir,
                                                             const AppState& state) {
  const fs::path file = record_path(app_dir);
  auto text = read_text_file(file);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return {};
    return std::unexpected(texts::switch_record_unreadable(path_to_utf8_lossy(file),
                                                           file_error_text(file, text.error())));
  }
  GameModsSwitch::Record record;
  try {
    const nlohmann::json json = nlohmann::json::parse(*text);
    record.game_mods = path_from_utf8(json.at("game_mods").get<std::string>());
    if (!json.at("from").is_null()) record.from = json.at("from").get<std::string>();
    record.to = json.at("to").get<std::string>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(texts::switch_record_unreadable(path_to_utf8_lossy(file), error.what()));
  }
  // The state names the new profile only once the switch had written it.
  const bool written = state.active_profile_id == record.to && record.from != record.to;
  GameModsSwitch left(app_dir, std::move(record));
  return written ? left.set_aside() : left.put_back();
}

void repair_interrupted_switch(StateStore& store) {
  const fs::path& app_dir = store.app_dir();
  std::error_code ec;
  if (!fs::exists(record_path(app_dir), ec)) return;
  auto lock = store.lock();
  if (!lock) return;
  // An unreadable state cannot say that the switch was written: the earlier mods come back.
  const AppState state = load_state(app_dir).value_or(default_app_state());
  (void)complete_interrupted_switch(app_dir, state);
}

}  // namespace tarnwick
