#include "commands/mods.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "commands/archive.hpp"
#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/staging.hpp"
#include "commands/state_store.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using Status = std::expected<void, std::string>;

bool is_active(const AppState& state, std::string_view id) {
  return state.active_profile_id && *state.active_profile_id == id;
}

// Lists `entry` in the profile: a mod listed with the same hash stays as it is; one listed
// under the same file name and another hash is replaced in its place, since the new files have
// taken its name on the disk; else it is appended.
void list_mod(Profile& profile, const ModRef& entry) {
  if (std::ranges::find(profile.mods, entry.hash, &ModRef::hash) != profile.mods.end()) return;
  auto same_name = std::ranges::find(profile.mods, entry.file_name, &ModRef::file_name);
  if (same_name != profile.mods.end()) {
    *same_name = entry;
    return;
  }
  profile.mods.push_back(entry);
}

// After a failure on the way to the state's change: when the profile is no longer listed (it
// was deleted meanwhile), that is what the answer says, and the folder made for it goes.
std::string failure_of_install(const fs::path& app_dir, const fs::path& mods_dir,
                               std::string_view profile_id, std::string error) {
  auto state = load_state(app_dir);
  if (!state || find_profile(*state, profile_id)) return error;
  std::error_code ignored;
  fs::remove(mods_dir, ignored);
  fs::remove(mods_dir.parent_path(), ignored);
  return texts::profile_not_found(profile_id);
}

std::expected<void, std::string> write_file(const fs::path& path,
                                            std::span<const std::uint8_t> bytes) {
  auto file = platform::File::create(path);
  if (!file) return std::unexpected(io_error_to_string(file.error()));
  if (auto e = file->write_all(std::as_bytes(bytes))) return std::unexpected(io_error_to_string(e));
  if (auto e = file->close()) return std::unexpected(io_error_to_string(e));
  return {};
}

// The profile's "Mods" folder, made when it is missing, for a profile that the stored state
// lists; for any other id nothing is made and the text says why.
std::expected<fs::path, std::string> listed_profile_mods(const fs::path& app_dir,
                                                         std::string_view profile_id) {
  auto state = load_state(app_dir);
  if (!state) return std::unexpected(std::move(state.error()));
  if (auto found = find_profile(*state, profile_id); !found) {
    return std::unexpected(std::move(found.error()));
  }
  const fs::path mods_dir = profile_mods_dir(app_dir, profile_id);
  if (auto e = platform::create_dirs(mods_dir)) return std::unexpected(io_error_to_string(e));
  return mods_dir;
}

}  // namespace

std::expected<fs::path, std::string> unpack_to_staging(ZipArchive& archive,
                                                       const fs::path& mods_dir) {
  const fs::path staged = mods_dir / temporary_entry_name(file_names::kUnpackSuffix);
  auto fail = [&](std::string text) -> std::expected<fs::path, std::string> {
    platform::remove_tree(staged);
    return std::unexpected(std::move(text));
  };
  if (auto e = platform::create_dirs(staged)) return fail(io_error_to_string(e));
  if (auto unpacked = extract_zip_to_dir(archive, staged); !unpacked) {
    return fail(std::move(unpacked.error()));
  }
  return staged;
}

bool is_mod_archive(std::string_view file_name) {
  // No character outside ASCII lower-cases to one of ".zip", so comparing the last four bytes
  // without regard to ASCII case is the Unicode rule.
  constexpr std::string_view kSuffix = ".zip";
  if (file_name.size() < kSuffix.size()) return false;
  return std::ranges::equal(
      file_name.substr(file_name.size() - kSuffix.size()), kSuffix,
      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

std::string unpack_folder_name(std::string_view file_name) {
  return std::string(file_name) + "_extracted";
}

std::expected<AppState, std::string> complete_mod_install(
    StateStore& store, std::string_view profile_id, const fs::path& mods_dir, const ModRef& entry,
    const fs::path& staged, std::string_view file_name) {
  const fs::path name = path_from_utf8(file_name);
  std::optional<fs::path> game_copy;  // staged in the game's "Mods" folder
  // Until the state is written, the earlier entries wait aside, in the profile and in the game's
  // "Mods" folder; when anything fails they come back.
  auto changed = store.change([&](AppState& state, Change& change) -> Status {
    auto found = find_profile(state, profile_id);
    if (!found) return std::unexpected(std::move(found.error()));
    list_mod(**found, entry);
    if (auto e = merge_earlier(staged, mods_dir / name)) {
      return std::unexpected(io_error_to_string(e));
    }
    change.put(staged, mods_dir / name);
    if (!is_active(state, profile_id)) return {};
    auto game = find_game_path();
    if (!game) return {};
    // The copy for the game is made beside its place now; it takes it with the profile's.
    const fs::path game_mods = game_mods_path(*game);
    if (auto e = platform::create_dirs(game_mods)) return std::unexpected(io_error_to_string(e));
    auto copied = stage_copy(staged, game_mods);
    if (!copied) return std::unexpected(io_error_to_string(copied.error()));
    game_copy = std::move(*copied);
    if (auto e = merge_earlier(*game_copy, game_mods / name)) {
      return std::unexpected(io_error_to_string(e));
    }
    change.put(*game_copy, game_mods / name);
    return {};
  });
  if (game_copy) platform::remove_tree(*game_copy);
  // Whatever did not take its place goes.
  platform::remove_tree(staged);
  if (!changed) {
    // A profile deleted while its download ran leaves no folder made for it.
    std::error_code ignored;
    fs::remove(mods_dir, ignored);
    fs::remove(mods_dir.parent_path(), ignored);
  }
  return changed;
}

std::expected<AppState, std::string> install_into_profile(StateStore& store,
                                                          const std::string& profile_id,
                                                          const std::string& file_name,
                                                          const ModRef& mod_ref,
                                                          const ModFile& mod_file) {
  // The profile id becomes a folder name: one that could reach outside "profiles" is refused
  // like a file name, before anything is written.
  if (auto checked = check_profile_id(profile_id); !checked) return std::unexpected(checked.error());
  for (std::string_view name : {std::string_view(file_name), std::string_view(mod_ref.file_name)}) {
    if (auto checked = check_entry_name(name); !checked) return std::unexpected(checked.error());
  }
  auto mods_dir = listed_profile_mods(store.app_dir(), profile_id);
  if (!mods_dir) return std::unexpected(std::move(mods_dir.error()));

  // The file and the unpacked folder keep temporary names until the state is about to list
  // them, so that nothing unlisted ever stands under a mod's name.
  const fs::path file = *mods_dir / temporary_entry_name(file_names::kDownloadPartSuffix);
  if (auto put = mod_file.put(file); !put) {
    platform::remove_entry(file);
    return std::unexpected(
        failure_of_install(store.app_dir(), *mods_dir, profile_id, std::move(put.error())));
  }
  if (!is_mod_archive(file_name)) {
    return complete_mod_install(store, profile_id, *mods_dir, mod_ref, file, file_name);
  }
  auto archive = mod_file.open_archive(file);
  auto unpacked = archive ? unpack_to_staging(*archive, *mods_dir)
                          : std::unexpected(std::move(archive.error()));
  platform::remove_entry(file);
  if (!unpacked) {
    return std::unexpected(
        failure_of_install(store.app_dir(), *mods_dir, profile_id, std::move(unpacked.error())));
  }
  ModRef entry = mod_ref;
  entry.file_name = unpack_folder_name(file_name);
  return complete_mod_install(store, profile_id, *mods_dir, entry, *unpacked, entry.file_name);
}

std::expected<AppState, std::string> install_mod_to_profile(StateStore& store,
                                                            const std::string& profile_id,
                                                            const std::string& file_name,
                                                            std::span<const std::uint8_t> mod_bytes,
                                                            const ModRef& mod_ref) {
  return install_into_profile(
      store, profile_id, file_name, mod_ref,
      ModFile{.put = [&](const fs::path& file) { return write_file(file, mod_bytes); },
              // Unpacked from the bytes in memory, not from the file just written.
              .open_archive = [&](const fs::path&) { return ZipArchive::open_bytes(mod_bytes); }});
}

std::expected<AppState, std::string> register_mod_with_profile(StateStore& store,
                                                               const std::string& profile_id,
                                                               const ModRef& mod_ref) {
  return store.change([&](AppState& state, Change&) -> Status {
    auto profile = find_profile(state, profile_id);
    if (!profile) return std::unexpected(std::move(profile.error()));
    list_mod(**profile, mod_ref);
    return {};
  });
}

std::expected<AppState, std::string> remove_mod_from_profile(StateStore& store,
                                                             const std::string& profile_id,
                                                             const std::string& mod_hash) {
  if (Status id_ok = check_profile_id(profile_id); !id_ok) return std::unexpected(id_ok.error());
  // The entry leaves the list, and its files leave the profile's folder and the game's copy,
  // with one change: all of it or nothing.
  return store.change([&](AppState& state, Change& change) -> Status {
    auto found = find_profile(state, profile_id);
    if (!found) return std::unexpected(std::move(found.error()));
    Profile& profile = **found;
    auto listed = std::ranges::find(profile.mods, mod_hash, &ModRef::hash);
    if (listed == profile.mods.end()) return {};
    const std::string file_name = listed->file_name;
    profile.mods.erase(listed);
    // A name that could reach outside a "Mods" folder leaves the list but removes nothing, and
    // so does a name that another listed entry still names.
    if (!check_entry_name(file_name)) return {};
    if (std::ranges::find(profile.mods, file_name, &ModRef::file_name) != profile.mods.end()) {
      return {};
    }
    const fs::path name = path_from_utf8(file_name);
    auto take_away = [&](const fs::path& path) -> Status {
      auto kind = platform::entry_kind(path);
      if (!kind) return std::unexpected(io_error_to_string(kind.error()));
      if (*kind != platform::EntryKind::missing) change.take_away(path);
      return {};
    };
    if (Status taken = take_away(profile_mods_dir(store.app_dir(), profile_id) / name); !taken) {
      return taken;
    }
    if (!is_active(state, profile_id)) return {};
    auto game = find_game_path();
    if (!game) return {};
    return take_away(game_mods_path(*game) / name);
  });
}

bool is_mod_file_present(StateStore& store, const std::string& profile_id,
                         const std::string& file_name, const std::string& expected_hash) {
  if (!check_entry_name(file_name) || !check_profile_id(profile_id)) return false;
  const fs::path path = profile_mods_dir(store.app_dir(), profile_id) / path_from_utf8(file_name);
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  auto hash = hash_file(path);
  return hash && *hash == expected_hash;
}

}  // namespace tarnwick
