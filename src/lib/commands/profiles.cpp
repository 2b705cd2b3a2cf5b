#include "commands/profiles.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/game_mods_switch.hpp"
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

// A new profile's folder with its empty "Mods", made under a temporary name in "profiles" and
// given the profile's id with the change, so that no folder outlives a state that does not
// name it.
std::error_code make_profile_folder(const fs::path& app_dir, std::string_view id, Change& change) {
  const fs::path target = profile_dir(app_dir, id);
  const fs::path staged = target.parent_path() / temporary_entry_name(file_names::kUnpackSuffix);
  if (std::error_code ec = platform::create_dirs(staged / "Mods")) {
    platform::remove_tree(staged);
    return ec;
  }
  change.put(staged, target);
  return {};
}

}  // namespace

std::expected<AppState, std::string> create_profile(StateStore& store, const std::string& name) {
  return store.change([&](AppState& state, Change& change) -> Status {
    auto id = new_uuid_v4();
    if (!id) return std::unexpected(id.error());
    if (std::error_code ec = make_profile_folder(store.app_dir(), *id, change)) {
      return io_failure(ec);
    }
    state.profiles.push_back(Profile{std::move(*id), name, {}});
    return {};
  });
}

std::expected<AppState, std::string> rename_profile(StateStore& store,
                                                    const std::string& profile_id,
                                                    const std::string& new_name) {
  return store.change([&](AppState& state, Change&) -> Status {
    auto profile = find_profile(state, profile_id);
    if (!profile) return std::unexpected(std::move(profile.error()));
    (*profile)->name = new_name;
    return {};
  });
}

std::expected<AppState, std::string> delete_profile(StateStore& store,
                                                    const std::string& profile_id) {
  if (Status id_ok = check_profile_id(profile_id); !id_ok) return std::unexpected(id_ok.error());
  return store.change([&](AppState& state, Change& change) -> Status {
    std::erase_if(state.profiles, [&](const Profile& p) { return p.id == profile_id; });
    // The game's "Mods" still holds the deleted profile's mods: no other profile is what the
    // game has, and the next switch keeps those mods as a first switch does.
    if (state.active_profile_id == profile_id) state.active_profile_id.reset();
    // The whole profile folder goes, whether or not the list names the id: aside with the
    // change, so that a listed profile never has half a folder, then removed (what cannot go
    // now goes at a later start).
    const fs::path folder = profile_dir(store.app_dir(), profile_id);
    auto kind = platform::entry_kind(folder);
    if (!kind) return io_failure(kind.error());
    if (*kind != platform::EntryKind::missing) change.take_away(folder);
    return {};
  });
}

std::expected<AppState, std::string> switch_profile(StateStore& store,
                                                    const std::string& profile_id) {
  if (Status id_ok = check_profile_id(profile_id); !id_ok) return std::unexpected(id_ok.error());
  const std::optional<fs::path> game = find_game_path();
  return store.change([&](AppState& state, Change& change) -> Status {
    if (auto profile = find_profile(state, profile_id); !profile) {
      return std::unexpected(std::move(profile.error()));
    }
    if (!game) return std::unexpected(std::string(texts::kGameNotFound));
    // The game's "Mods" is the copy of the active profile's: what it gained goes back there.
    // An id from the state that could reach outside "profiles" names no folder of the program:
    // the game's mods are then kept as a first switch keeps them.
    std::optional<fs::path> from;
    if (state.active_profile_id && check_profile_id(*state.active_profile_id)) {
      from = profile_mods_dir(store.app_dir(), *state.active_profile_id);
    }
    state.active_profile_id = profile_id;
    // The earlier mods stay until the state names the new profile.
    return plan_game_mods_switch(change, profile_mods_dir(store.app_dir(), profile_id),
                                 game_mods_path(*game), from);
  });
}

std::expected<AppState, std::string> import_profile(StateStore& store,
                                                    const std::string& profile_json) {
  auto profile = parse_profile(profile_json);
  if (!profile) return std::unexpected(texts::profile_unparsable(profile.error()));
  auto id = new_uuid_v4();
  if (!id) return std::unexpected(id.error());
  profile->id = std::move(*id);
  return store.change([&](AppState& state, Change& change) -> Status {
    profile->name = unused_import_name(state, profile->name);
    if (std::error_code ec = make_profile_folder(store.app_dir(), profile->id, change)) {
      return std::unexpected(texts::profile_mods_dir_failed(io_error_to_string(ec)));
    }
    state.profiles.push_back(std::move(*profile));
    return {};
  });
}

std::expected<std::string, std::string> export_profile_config(StateStore& store,
                                                              const std::string& profile_id) {
  // An unreadable "state.json" reads as the default state here.
  AppState state = store.read();
  auto profile = find_profile(state, profile_id);
  if (!profile) return std::unexpected(std::move(profile.error()));
  return profile_to_json_pretty(**profile);
}

std::expected<std::string, std::string> get_profile_mods_dir(StateStore& store,
                                                             const std::string& profile_id) {
  // Creates nothing outside "profiles".
  if (Status id_ok = check_profile_id(profile_id); !id_ok) return std::unexpected(id_ok.error());
  const fs::path dir = profile_mods_dir(store.app_dir(), profile_id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return io_failure(ec);
  auto text = path_to_utf8(dir);
  if (!text) return std::unexpected(std::string(texts::kInvalidPathEncoding));
  return std::move(*text);
}

}  // namespace tarnwick
