// The state store: "state.json" in the program folder, the locks that order its changes, the
// read made at start, and the one way the commands change it.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <functional>
#include <utility>

#include "commands/change.hpp"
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
                                                        std::string_view text);
  PendingState(PendingState&& other) noexcept;
  PendingState& operator=(PendingState&&) = delete;
  ~PendingState();
  std::expected<void, std::string> commit();
  // Leaves the temporary file where it is: a journal that names it as its commit file must
  // still find it (the change did not commit).
  void keep() { temp_.clear(); }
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

// A state as the JSON text of an answer, as `app_state_to_json_response` writes it.
struct StateJson {
  std::string text;
};

// What a command does within a change: works out the new state and plans the change's moves.
using ChangeBody = std::function<std::expected<void, std::string>(AppState&, Change&)>;
using FilesChangeBody = std::function<std::expected<void, std::string>(Change&)>;

// How long a change waits for another process of the program that holds the state's lock: far
// longer than that process's longest ordinary change, the switch of a large modpack.
inline constexpr std::chrono::milliseconds kLockWait = std::chrono::minutes(3);

// Everything about "state.json" of one program folder: the program makes one and hands it to
// the commands.
class StateStore {
 public:
  explicit StateStore(std::filesystem::path app_dir,
                      std::chrono::milliseconds lock_wait = kLockWait);
  ~StateStore();
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  // The program folder, which holds "state.json" and the profiles.
  const std::filesystem::path& app_dir() const { return app_dir_; }

  // Takes the state's locks; taking them creates the program folder when it is missing. Waits
  // for another process of the program at most the store's lock wait.
  std::expected<StateLock, std::string> lock();

  // Where changes act: the program folder and the game folder.
  ChangePlaces places() const;

  // One change of the disk and the state, under the state's locks. What an earlier change left
  // unended is settled first. Then the state is read, `body` works on it and plans its moves,
  // and the new state is written under a temporary name; the moves are made under one journal,
  // and the rename of the new state over "state.json" commits the change. Any failure before
  // the commit takes every move back and leaves "state.json" as it was; when reading fails,
  // nothing runs.
  std::expected<AppState, std::string> change(const ChangeBody& body);
  // A change of files alone (the loader's), under the same locks and journal; the state is
  // neither read nor written, and the removal of an empty file of its own commits it.
  std::expected<void, std::string> change_files(const FilesChangeBody& body);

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

 private:
  struct Preloaded;
  // Under state_lock_: the state changes, so the read made at start goes.
  void forget_preloaded();

  // The locks, and what an earlier change left settled.
  std::expected<StateLock, std::string> open();

  std::filesystem::path app_dir_;
  std::chrono::milliseconds lock_wait_;
  // The state lock: orders every change of "state.json" in this process, held from reading the
  // state to writing it back.
  std::mutex state_lock_;
  std::unique_ptr<Preloaded> preloaded_;  // under state_lock_
  // The preloaded state as the JSON text of an answer, under a lock of its own so that taking
  // it never waits for a read.
  std::mutex seed_lock_;
  std::optional<std::string> seed_;
};

// Commands. `load_profiles` answers with the read made at start when it is still the stored
// state.
StateJson load_profiles(StateStore& store);
std::expected<void, std::string> save_state_cmd(StateStore& store, AppState state);

}  // namespace tarnwick
