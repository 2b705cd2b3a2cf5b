// The state store: "state.json" in the program folder, the lock that orders its changes, and
// the one way the commands change it.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "commands/records.hpp"

namespace tarnwick {

// Orders every change of "state.json": held from reading the state to writing it back.
inline std::mutex state_lock;

// The stored state; the default state when "state.json" does not exist.
std::expected<AppState, std::string> load_state(const std::filesystem::path& app_dir);

// Replaces "state.json" whole through a temporary file and a rename.
std::expected<void, std::string> save_state(const std::filesystem::path& app_dir,
                                            const AppState& state);

// The profile `id` of the state, or the text "Profile '<id>' not found".
std::expected<Profile*, std::string> find_profile(AppState& state, std::string_view id);

// Under state_lock: reads the state of `app_dir`, lets `change(state)` work on it, writes it
// back and gives it. When reading or `change` fails, "state.json" is left as it was. When the
// write fails, `unsaved()` runs, still under the lock, to take back what `change` left on the
// disk that only the new state would have named.
template <class Change, class Unsaved>
std::expected<AppState, std::string> change_state(const std::filesystem::path& app_dir,
                                                  Change&& change, Unsaved&& unsaved) {
  std::lock_guard lock(state_lock);
  auto state = load_state(app_dir);
  if (!state) return state;
  if (std::expected<void, std::string> changed = change(*state); !changed) {
    return std::unexpected(std::move(changed.error()));
  }
  if (auto saved = save_state(app_dir, *state); !saved) {
    unsaved();
    return std::unexpected(std::move(saved.error()));
  }
  return state;
}

template <class Change>
std::expected<AppState, std::string> change_state(const std::filesystem::path& app_dir,
                                                  Change&& change) {
  return change_state(app_dir, std::forward<Change>(change), [] {});
}

// Commands.
AppState load_profiles();
std::expected<void, std::string> save_state_cmd(AppState state);

}  // namespace tarnwick
