// The state store: "state.json" in the program folder, the locks that order its changes, the
// read made at start, and the one way the commands change it.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "commands/records.hpp"
#include "platform/platform.hpp"

namespace tarnwick {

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

// The profile `id` of the state, or the text "Profile '<id>' not found".
std::expected<Profile*, std::string> find_profile(AppState& state, std::string_view id);

// Holds the locks that order every change of "state.json": the store's state lock for the
// threads of this process, and the lock file "state.lock" in the program folder for the other
// processes of the program on the same folder.
class StateLock {
 private:
  friend class StateStore;
  StateLock(std::unique_lock<std::mutex> held, platform::FileLock file)
      : held_(std::move(held)), file_(std::move(file)) {}
  std::unique_lock<std::mutex> held_;
  platform::FileLock file_;
};

// A step of change() that does nothing.
struct NoStep {
  void operator()() const {}
};

// The steps of StateStore::change around the write of the new state, each optional:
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

// A state as the JSON text of an answer, as `app_state_to_json_response` writes it.
struct StateJson {
  std::string text;
};

// Everything about "state.json" of one program folder: the program makes one and hands it to
// the commands.
class StateStore {
 public:
  explicit StateStore(std::filesystem::path app_dir);
  ~StateStore();
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  // The program folder, which holds "state.json" and the profiles.
  const std::filesystem::path& app_dir() const { return app_dir_; }

  // Takes the state's locks; taking them creates the program folder when it is missing.
  std::expected<StateLock, std::string> lock();

  // Under the state's locks: reads the state, lets `change(state)` work on it, writes it back
  // with `steps` around the write, and gives it. When reading fails, nothing runs and
  // "state.json" is left as it was.
  template <class Change, class Undo = NoStep, class Place = NoStep, class Saved = NoStep>
  std::expected<AppState, std::string> change(Change&& change,
                                              StateSteps<Undo, Place, Saved> steps = {});

  // The stored state, read now; an unreadable "state.json" reads as the default state. Leaves
  // the read made at start to the one it is for.
  AppState read();

  // Reads the state while the window starts, so that the page's first `load_profiles` finds it
  // read: preload_now on the caller's thread, preload on a thread of its own that keeps the
  // store. The read is given once, and only while "state.json" still has the size and time it
  // had when it was read and nothing has changed the state since.
  void preload_now();
  static void preload(std::shared_ptr<StateStore> store);

  // The state read at start as the JSON text of an answer, once, and none before the read has
  // ended or after the state changed. A window hands it to its page as the page starts, so
  // that the answer of `load_profiles` need only refer to it.
  std::optional<std::string> take_seed();

  // The state as the page is answered: the read made at start when it is still the stored
  // one, else read now.
  StateJson answer();

  // What an earlier run left when it was killed: a switch of the game's mods half-done,
  // entries half moved, and temporary files.
  void clean_up_at_start();

 private:
  struct Preloaded;
  // Under state_lock_: the state changes, so the read made at start goes.
  void forget_preloaded();

  std::filesystem::path app_dir_;
  // The state lock: orders every change of "state.json" in this process, held from reading the
  // state to writing it back.
  std::mutex state_lock_;
  std::unique_ptr<Preloaded> preloaded_;  // under state_lock_
  // The preloaded state as the JSON text of an answer, under a lock of its own so that taking
  // it never waits for a read.
  std::mutex seed_lock_;
  std::optional<std::string> seed_;
};

template <class Change, class Undo, class Place, class Saved>
std::expected<AppState, std::string> StateStore::change(Change&& change,
                                                        StateSteps<Undo, Place, Saved> steps) {
  auto held = lock();
  if (!held) return std::unexpected(std::move(held.error()));
  forget_preloaded();
  auto state = load_state(app_dir_);
  if (!state) return state;
  auto failed = [&](std::string error) -> std::expected<AppState, std::string> {
    steps.undo();
    return std::unexpected(std::move(error));
  };
  if (std::expected<void, std::string> changed = change(*state); !changed) {
    return failed(std::move(changed.error()));
  }
  auto pending = PendingState::write(app_dir_, *state);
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

// Commands. `load_profiles` answers with the read made at start when it is still the stored
// state.
StateJson load_profiles(StateStore& store);
std::expected<void, std::string> save_state_cmd(StateStore& store, AppState state);

}  // namespace tarnwick
