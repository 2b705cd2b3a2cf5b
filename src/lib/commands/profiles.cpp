#include "commands/profiles.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>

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
// given the profile's id right before the state lists it, so that no folder outlives a state
// that does not name it.
class NewProfileFolder {
 public:
  NewProfileFolder(const fs::path& app_dir, std::string_view id)
      : target_(profile_dir(app_dir, id)),
        staged_(target_.parent_path() / temporary_entry_name(texts::kDiscardSuffix)) {}

  std::error_code make() const { return platform::create_dirs(staged_ / "Mods"); }
  Status place() {
    if (std::error_code ec = platform::rename_entry(staged_, target_)) return io_failure(ec);
    placed_ = true;
    return {};
  }
  void undo() const { platform::remove_tree(placed_ ? target_ : staged_); }

 private:
  fs::path target_;
  fs::path staged_;
  bool placed_ = false;
};

}  // namespace

std::expected<AppState, std::string> create_profile(const std::string& name) {
  const fs::path app_dir = app_data_dir();
  std::optional<NewProfileFolder> folder;
  return change_state(
      app_dir,
      [&](AppState& state) -> Status {
        auto id = new_uuid_v4();
        if (!id) return std::unexpected(id.error());
        folder.emplace(app_dir, *id);
        if (std::error_code ec = folder->make()) return io_failure(ec);
        state.profiles.push_back(Profile{std::move(*id), name, {}});
        return {};
      },
      StateSteps{.undo = [&] { if (folder) folder->undo(); },
                 .place = [&] { return folder->place(); }});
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
  const fs::path folder = profile_dir(app_dir, profile_id);
  std::optional<fs::path> aside;  // the folder, under a temporary name until the state is written
  return change_state(
      app_dir,
      [&](AppState& state) -> Status {
        if (Status name_ok = check_entry_name(profile_id); !name_ok) return name_ok;
        std::erase_if(state.profiles, [&](const Profile& p) { return p.id == profile_id; });
        if (state.active_profile_id == profile_id) {
          state.active_profile_id = state.profiles.empty()
                                        ? std::nullopt
                                        : std::optional<std::string>(state.profiles.front().id);
        }
        return {};
      },
      StateSteps{
          .undo =
              [&] {
                if (aside) platform::rename_entry(*aside, folder);
              },
          // The whole profile folder goes, whether or not the list names the id: first aside,
          // so that a listed profile never has half a folder.
          .place = [&]() -> Status {
            auto kind = platform::entry_kind(folder);
            if (!kind) return io_failure(kind.error());
            if (*kind == platform::EntryKind::missing) return {};
            fs::path discarded = folder.parent_path() / temporary_entry_name(texts::kDiscardSuffix);
            if (std::error_code ec = platform::rename_entry(folder, discarded)) return io_failure(ec);
            aside = std::move(discarded);
            return {};
          },
          // What cannot be removed now goes at a later start.
          .saved =
              [&] {
                if (aside) platform::remove_tree(*aside);
              }});
}

std::expected<AppState, std::string> switch_profile(const std::string& profile_id) {
  const std::optional<fs::path> game = find_game_path();
  const fs::path app_dir = app_data_dir();
  std::optional<GameModsSwitch> applied;
  return change_state(
      app_dir,
      [&](AppState& state) -> Status {
        if (Status name_ok = refuse_nul(profile_id); !name_ok) return name_ok;
        if (auto profile = find_profile(state, profile_id); !profile) {
          return std::unexpected(std::move(profile.error()));
        }
        if (!game) return std::unexpected(std::string(texts::kGameNotFound));
        // A switch that a killed process left half-done ends first, on the state it left.
        if (Status ended = complete_interrupted_switch(app_dir, state); !ended) return ended;
        const std::optional<std::string> from = state.active_profile_id;
        state.active_profile_id = profile_id;
        auto started = GameModsSwitch::start(app_dir, profile_mods_dir(app_dir, profile_id),
                                             game_mods_path(*game), from, profile_id);
        if (!started) return std::unexpected(std::move(started.error()));
        applied.emplace(std::move(*started));
        return {};
      },
      // The earlier mods stay until the state names the new profile.
      StateSteps{.undo =
                     [&] {
                       if (applied) applied->undo();
                     },
                 .saved =
                     [&] {
                       if (applied) applied->finish();
                     }});
}

std::expected<AppState, std::string> import_profile(const std::string& profile_json) {
  auto profile = parse_profile(profile_json);
  if (!profile) return std::unexpected(texts::profile_unparsable(profile.error()));
  auto id = new_uuid_v4();
  if (!id) return std::unexpected(id.error());
  profile->id = std::move(*id);
  const fs::path app_dir = app_data_dir();
  NewProfileFolder folder(app_dir, profile->id);
  return change_state(
      app_dir,
      [&](AppState& state) -> Status {
        profile->name = unused_import_name(state, profile->name);
        if (std::error_code ec = folder.make()) {
          return std::unexpected(texts::profile_mods_dir_failed(io_error_to_string(ec)));
        }
        state.profiles.push_back(std::move(*profile));
        return {};
      },
      StateSteps{.undo = [&] { folder.undo(); }, .place = [&] { return folder.place(); }});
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
