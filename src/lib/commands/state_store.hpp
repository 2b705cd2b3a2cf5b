// The state store: "state.json" in the program folder, the lock that orders its changes, and
// the one way the commands change it.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "commands/records.hpp"
#include "platform/platform.hpp"

namespace tarnwick {

// Orders every change of "state.json": held from reading the state to writing it back.
inline std::mutex state_lock;

// The stored state; the default state when "state.json" does not exist.
std::expected<AppState, std::string> load_state(const std::filesystem::path& app_dir);

// Replaces "state.json" whole through a temporary file and a rename. When "state.json" is a
// link, the file it names is replaced, beside itself, and the link stays.
std::expected<void, std::string> save_state(const std::filesystem::path& app_dir,
                                            const AppState& state);

// Reads the state while the window starts, so that the page's first `load_profiles` finds it
// read: `preload_state` on a thread of its own, `preload_state_now` on the caller's. The read
// is given once, and only while "state.json" still has the size and time it had when it was
// read and nothing has changed the state since.
void preload_state();
void preload_state_now();

// The state read at start as the JSON text of an answer, once, and none before the read has
// ended or after the state changed. A window hands it to its page as the page starts, so that
// the answer of `load_profiles` need only refer to it.
std::optional<std::string> take_state_seed();

// Under state_lock: the state changes, so the read made at start is no longer the stored one.
void forget_preloaded_state();

// The profile `id` of the state, or the text "Profile '<id>' not found".
std::expected<Profile*, std::string> find_profile(AppState& state, std::string_view id);

// Holds the locks that order every change of "state.json": state_lock for the threads of this
// process, and the lock file "state.lock" in the program folder for the other processes of the
// program on the same folder. Taking it creates the program folder when it is missing.
class StateLock {
 public:
  static std::expected<StateLock, std::string> take(const std::filesystem::path& app_dir);

 private:
  StateLock(std::unique_lock<std::mutex> held, platform::FileLock file)
      : held_(std::move(held)), file_(std::move(file)) {}
  std::unique_lock<std::mutex> held_;
  platform::FileLock file_;
};

// A step of change_state that does nothing.
struct NoStep {
  void operator()() const {}
};

// Under the state's locks: reads the state of `app_dir`, lets `change(state)` work on it,
// writes it back and gives it. When reading fails, nothing runs and "state.json" is left as it
// was. When `change` or the write fails, `undo()` runs, still under the locks, to take back
// what `change` left on the disk that only the new state would have named. Once the state is
// written, `saved()` runs, still under the locks, for the clean-up that must wait until then.
template <class Change, class Undo = NoStep, class Saved = NoStep>
std::expected<AppState, std::string> change_state(const std::filesystem::path& app_dir,
                                                  Change&& change, Undo&& undo = {},
                                                  Saved&& saved = {}) {
  auto lock = StateLock::take(app_dir);
  if (!lock) return std::unexpected(std::move(lock.error()));
  forget_preloaded_state();
  auto state = load_state(app_dir);
  if (!state) return state;
  if (std::expected<void, std::string> changed = change(*state); !changed) {
    undo();
    return std::unexpected(std::move(changed.error()));
  }
  if (auto written = save_state(app_dir, *state); !written) {
    undo();
    return std::unexpected(std::move(written.error()));
  }
  saved();
  return state;
}

// A state as the JSON text of an answer, as `app_state_to_json_response` writes it.
struct StateJson {
  std::string text;
};

// Commands. `load_profiles_json` is `load_profiles` as the page is answered, which takes the
// text made at start along with the read.
AppState load_profiles();
StateJson load_profiles_json();
std::expected<void, std::string> save_state_cmd(AppState state);

}  // namespace tarnwick
