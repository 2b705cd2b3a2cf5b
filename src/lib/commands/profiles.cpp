#include "commands/profiles.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/state_store.hpp"
#include "commands/texts.hpp"
#include "commands/uuid.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using Status = std::expected<void, std::string>;

std::unexpected<std::string> io_failure(const std::error_code& error) {
  return std::unexpected(io_error_to_string(error));
}

// `name`, or else the first of "name (Imported)", "name (Imported 2)", ... that no profile has.
std::string unused_import_name(const AppState& state, const std::string& name) {
  std::unordered_set<std::string_view> taken;
  for (const Profile& profile : state.profiles) taken.insert(profile.name);
  if (!taken.contains(name)) return name;
  for (std::uint32_t number = 1;; ++number) {
    std::string candidate = texts::imported_name(name, number);
    if (!taken.contains(candidate)) return candidate;
  }
}

// Copies a profile's "Mods" folder into `dest`, which it creates, leaving out the part files
// and unpack folders of downloads under way: they are no mods (yet), and a download that ends
// adds its mod to the game itself.
std::error_code copy_profile_mods(const fs::path& source, const fs::path& dest) {
  if (auto e = platform::create_dirs(dest)) return e;
  return platform::list_dir(source, [&](const platform::DirEntry& entry) {
    const auto name = path_to_utf8(entry.path.filename());
    if (name && is_mods_temporary(*name)) return std::error_code();
    const fs::path target = dest / entry.path.filename();
    if (entry.is_real_dir) return copy_dir_recursive(entry.path, target);
    return platform::copy_file(entry.path, target);
  });
}

// While "Mods.bak" exists it holds the game's mods as they were before a switch that has not
// ended (the program was killed in the middle of it), and "Mods" at most a partial copy of a
// profile: the partial copy goes and the earlier folder takes its place again. A "Mods.bak"
// that is no real folder is left alone.
Status restore_interrupted_switch(const fs::path& game_mods, const fs::path& backup) {
  auto failed = [&](const std::error_code& error) -> Status {
    return std::unexpected(texts::game_mods_restore_failed(
        path_to_utf8_lossy(game_mods), path_to_utf8_lossy(backup), io_error_to_string(error)));
  };
  auto kind = platform::entry_kind(backup);
  if (!kind) return failed(kind.error());
  if (*kind != platform::EntryKind::real_dir) return {};
  if (auto e = platform::remove_tree(game_mods)) return failed(e);
  if (auto e = platform::rename_entry(backup, game_mods)) return failed(e);
  return {};
}

// Removes the earlier "Mods" once the new one is complete. It first takes a temporary name, so
// that a "Mods.bak" is never a half-removed folder that the next switch would put back. Under
// that name the folder is the program's own: read-only marks inside it do not keep it, and what
// still cannot go is tried again at the next start.
void discard_backup(const fs::path& backup) {
  const fs::path discarded = backup.parent_path() / temporary_entry_name(texts::kDiscardSuffix);
  if (platform::rename_entry(backup, discarded)) {
    platform::remove_tree(backup);
    return;
  }
  platform::remove_own_tree(discarded);
}

// Replaces the game's "Mods" folder with a copy of `source`. The previous folder waits as
// "Mods.bak" until the copy is complete; when the copy fails, the partial copy is removed and
// the previous folder is moved back. A "Mods.bak" left by a switch that was killed is moved
// back first.
Status replace_game_mods(const fs::path& source, const fs::path& game_mods) {
  fs::path backup = game_mods;
  backup.replace_extension(texts::kGameModsBackupExtension);
  if (Status restored = restore_interrupted_switch(game_mods, backup); !restored) return restored;

  std::error_code ec;
  fs::create_directory(game_mods, ec);
  if (ec) {
    return std::unexpected(
        texts::game_mods_create_failed(path_to_utf8_lossy(game_mods), io_error_to_string(ec)));
  }
  if (!fs::exists(source, ec)) return {};

  if (auto e = platform::rename_entry(game_mods, backup)) {
    return std::unexpected(texts::game_mods_backup_failed(
        path_to_utf8_lossy(game_mods), path_to_utf8_lossy(backup), io_error_to_string(e)));
  }
  if (std::error_code copy_error = copy_profile_mods(source, game_mods)) {
    platform::remove_tree(game_mods);
    platform::rename_entry(backup, game_mods);
    return io_failure(copy_error);
  }
  discard_backup(backup);
  return {};
}

}  // namespace

std::expected<AppState, std::string> create_profile(const std::string& name) {
  const fs::path app_dir = app_data_dir();
  return change_state(app_dir, [&](AppState& state) -> Status {
    auto id = new_uuid_v4();
    if (!id) return std::unexpected(id.error());
    std::error_code ec;
    fs::create_directories(profile_mods_dir(app_dir, *id), ec);
    if (ec) return io_failure(ec);
    state.profiles.push_back(Profile{std::move(*id), name, {}});
    return {};
  });
}

std::expected<AppState, std::string> rename_profile(const std::string& profile_id,
                                                    const std::string& new_name) {
  return change_state(app_data_dir(), [&](AppState& state) -> Status {
    auto profile = find_profile(state, profile_id);
    if (!profile) return std::unexpected(std::move(profile.error()));
    (*profile)->name = new_name;
    return {};
  });
}

std::expected<AppState, std::string> delete_profile(const std::string& profile_id) {
  const fs::path app_dir = app_data_dir();
  return change_state(app_dir, [&](AppState& state) -> Status {
    if (Status name_ok = check_entry_name(profile_id); !name_ok) return name_ok;
    // The whole profile folder goes, whether or not the list names the id.
    const fs::path folder = profile_dir(app_dir, profile_id);
    if (std::error_code ec = platform::remove_tree(folder)) return io_failure(ec);
    std::erase_if(state.profiles, [&](const Profile& p) { return p.id == profile_id; });
    if (state.active_profile_id == profile_id) {
      state.active_profile_id = state.profiles.empty()
                                    ? std::nullopt
                                    : std::optional<std::string>(state.profiles.front().id);
    }
    return {};
  });
}

std::expected<AppState, std::string> switch_profile(const std::string& profile_id) {
  const std::optional<fs::path> game = find_game_path();
  const fs::path app_dir = app_data_dir();
  return change_state(app_dir, [&](AppState& state) -> Status {
    if (Status name_ok = refuse_nul(profile_id); !name_ok) return name_ok;
    if (auto profile = find_profile(state, profile_id); !profile) {
      return std::unexpected(std::move(profile.error()));
    }
    state.active_profile_id = profile_id;
    if (!game) return std::unexpected(std::string(texts::kGameNotFound));
    return replace_game_mods(profile_mods_dir(app_dir, profile_id), game_mods_path(*game));
  });
}

std::expected<AppState, std::string> import_profile(const std::string& profile_json) {
  auto profile = parse_profile(profile_json);
  if (!profile) return std::unexpected(texts::profile_unparsable(profile.error()));
  auto id = new_uuid_v4();
  if (!id) return std::unexpected(id.error());
  profile->id = std::move(*id);
  const fs::path app_dir = app_data_dir();
  return change_state(app_dir, [&](AppState& state) -> Status {
    profile->name = unused_import_name(state, profile->name);
    std::error_code ec;
    fs::create_directories(profile_mods_dir(app_dir, profile->id), ec);
    if (ec) return std::unexpected(texts::profile_mods_dir_failed(io_error_to_string(ec)));
    state.profiles.push_back(std::move(*profile));
    return {};
  });
}

std::expected<std::string, std::string> export_profile_config(const std::string& profile_id) {
  // An unreadable "state.json" reads as the default state here.
  AppState state = load_profiles();
  auto profile = find_profile(state, profile_id);
  if (!profile) return std::unexpected(std::move(profile.error()));
  return profile_to_json_pretty(**profile);
}

std::expected<std::string, std::string> get_profile_mods_dir(const std::string& profile_id) {
  // Creates nothing outside "profiles".
  if (Status name_ok = check_entry_name(profile_id); !name_ok)
    return std::unexpected(name_ok.error());
  const fs::path dir = profile_mods_dir(app_data_dir(), profile_id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return io_failure(ec);
  auto text = path_to_utf8(dir);
  if (!text) return std::unexpected(std::string(texts::kInvalidPathEncoding));
  return std::move(*text);
}

}  // namespace tarnwick
