// The state store: "state.json" in the program folder, the lock that orders its changes, and
// the one way the commands change it.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/records.hpp"
#include "platform/platform.hpp"

namespace tarnwick {

// Orders every change of "state.json": held from reading the state to writing it back.
inline std::mutex state_lock;

// The stored state; the default state when "state.json" does not exist.
std::expected<AppState, std::string> load_state(const std::filesystem::path& app_dir);

// A new "state.json", written out and flushed to the disk under a temporary name beside the
// file it replaces; commit() puts it in that file's place with one rename. One never committed
// is removed as it goes.
class PendingState {
 public:
  static std::expected<PendingState, std::string> write(const std::filesystem::path& app_dir,
                                                        const AppState& state);
  PendingState(PendingState&& other) noexcept;
  PendingState& operator=(PendingState&&) = delete;
  ~PendingState();
  std::expected<void, std::string> commit();
  // The temporary file; it exists until commit() renames it.
  const std::filesystem::path& temporary_path() const { return temp_; }

 private:
  PendingState(std::filesystem::path target, std::filesystem::path temp)
      : target_(std::move(target)), temp_(std::move(temp)) {}
  std::filesystem::path target_;
  std::filesystem::path temp_;
};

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

// The steps of change_state around the write of the new state, each optional:
// - `place(pending)` runs once the new state is on the disk under its temporary name, right
//   before it takes the place of "state.json": it gives entries their final names
//   (Placements::apply);
// - `undo` runs when `change`, `place` or the write fails, to take back what they left on the
//   disk that only the new state would have named;
// - `saved` runs once the state is written, for the clean-up that must wait until then.
template <class Undo = NoStep, class Place = NoStep, class Saved = NoStep>
struct StateSteps {
  Undo undo{};
  Place place{};
  Saved saved{};
};

// Under the state's locks: reads the state of `app_dir`, lets `change(state)` work on it,
// writes it back with `steps` around the write, and gives it. When reading fails, nothing runs
// and "state.json" is left as it was.
template <class Change, class Undo = NoStep, class Place = NoStep, class Saved = NoStep>
std::expected<AppState, std::string> change_state(const std::filesystem::path& app_dir,
                                                  Change&& change,
                                                  StateSteps<Undo, Place, Saved> steps = {}) {
  auto lock = StateLock::take(app_dir);
  if (!lock) return std::unexpected(std::move(lock.error()));
  forget_preloaded_state();
  auto state = load_state(app_dir);
  if (!state) return state;
  auto failed = [&](std::string error) -> std::expected<AppState, std::string> {
    steps.undo();
    return std::unexpected(std::move(error));
  };
  if (std::expected<void, std::string> changed = change(*state); !changed) {
    return failed(std::move(changed.error()));
  }
  auto pending = PendingState::write(app_dir, *state);
  if (!pending) return failed(std::move(pending.error()));
  if constexpr (!std::is_same_v<Place, NoStep>) {
    if (std::expected<void, std::string> placed = steps.place(*pending); !placed) {
      return failed(std::move(placed.error()));
    }
  }
  if (auto written = pending->commit(); !written) return failed(std::move(written.error()));
  steps.saved();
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
