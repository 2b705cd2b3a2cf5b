/*
 * Keeps the program folder's state file and orders every change of it. lock() takes this process's
 * mutex and then a lock file shared with other processes; open() adds the settling of a journal
 * that an earlier change left behind. change() reads the state, lets a body edit it and plan
 * moves, writes the new text under a temporary name, applies the moves, and commits by renaming.
 * PendingState owns that temporary file and removes it unless commit() or keep() cleared its path.
 * A start-up read fills preloaded_ and seed_; answer() gives it out only while the file's stamp
 * still matches, and a change drops it.
 */
#include "commands/state_store.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <cstdio>

#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

// What "state.json" looked like: a read of it is reused only while it still looks the same.
struct FileStamp {
  // Stays false for any stamp that could not be taken, so two failed stamps compare equal. A
  // preload of a missing file is therefore still reused while the file stays missing.
  bool exists = false;
  std::uintmax_t size = 0;
  fs::file_time_type written{};
  // The defaulted comparison checks all three members, so a file rewritten with the same size but
  // a new write time counts as changed.
  bool operator==(const FileStamp&) const = default;
};

// Takes the size first, then the write time. An error at either step yields the default,
// not-existing stamp rather than a partly filled one.
FileStamp stamp_of(const fs::path& file) {
  std::error_code ec;
  FileStamp stamp;
  stamp.size = fs::file_size(file, ec);
  if (ec) return {};
  stamp.written = fs::last_write_time(file, ec);
  if (ec) return {};
  stamp.exists = true;
  return stamp;
}

}  // namespace

struct StateStore::Preloaded {
  FileStamp stamp;          // taken before the read, so a write during the read shows as a change
  std::string answer_json;  // `load_profiles` as the JSON text of its answer
};

// lock_wait bounds how long lock() waits for another process's lock file before it gives up with a
// timeout.
StateStore::StateStore(fs::path app_dir, std::chrono::milliseconds lock_wait)
    : app_dir_(std::move(app_dir)), lock_wait_(lock_wait) {}

StateStore::~StateStore() = default;

// Only "no such file" gives the default state. Any other read error, and any parse error, becomes
// the state_unreadable text, so an unreadable file is never mistaken for an absent one.
std::expected<AppState, std::string> load_state(const fs::path& app_dir) {
  auto text = read_text_file(app_dir / file_names::kStateFileName);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return default_app_state();
    return std::unexpected(
        texts::state_unreadable(file_error_text(app_dir / file_names::kStateFileName, text.error())));
  }
  auto state = parse_app_state(*text);
  if (!state) return std::unexpected(texts::state_unreadable(state.error()));
  return state;
}

namespace {

// The file that "state.json" names: itself, or the end of its chain of links. A link that
// points nowhere names the file to be made.
fs::path state_file_target(const fs::path& app_dir) {
  fs::path file = app_dir / file_names::kStateFileName;
  // As many links as the system itself follows before it gives up.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    // symlink_status does not follow the link, so a regular file, a missing path or a failed
    // status each end the walk at the current path.
    if (!fs::is_symlink(fs::symlink_status(file, ec))) break;
    const fs::path target = fs::read_symlink(file, ec);
    if (ec) break;
    // A relative target is read from the link's own folder. For example, "app/state.json" pointing
    // to "../data/s.json" gives "app/../data/s.json".
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  return file;
}

}  // namespace

std::expected<StateLock, std::string> StateStore::lock() {
  // The mutex is taken before the lock file and held during the wait for it. It moves into the
  // StateLock, so both locks last as long as that object.
  std::unique_lock held(state_lock_);
  // The folder must exist before the lock file inside it can be made.
  if (auto ec = platform::create_dirs(app_dir_)) return std::unexpected(io_error_to_string(ec));
  const fs::path lock_file = app_dir_ / file_names::kStateLockFileName;
  auto file = platform::FileLock::acquire(lock_file, lock_wait_);
  if (!file) {
    // A timeout means another process held the lock past lock_wait_. Every other failure is
    // reported as an unusable lock file, with the system's reason.
    if (file.error() == std::errc::timed_out) {
      return std::unexpected(texts::another_instance_busy(path_to_utf8_lossy(app_dir_)));
    }
    return std::unexpected(
        texts::lock_file_unusable(path_to_utf8_lossy(lock_file), io_error_to_string(file.error())));
  }
  return StateLock(std::move(held), std::move(*file));
}

// The game folder is looked up again on every call.
ChangePlaces StateStore::places() const { return ChangePlaces{app_dir_, find_game_path()}; }

// The leftover journal is settled only once both locks are held, so no other change runs beside
// it. A failed settle stops the caller with its text. A settle that succeeds but has something to
// say prints it to standard error and goes on.
std::expected<StateLock, std::string> StateStore::open() {
  auto held = lock();
  if (!held) return held;
  LeftoverOutcome leftover = settle_leftover_journal(places());
  if (!leftover.ok) return std::unexpected(std::move(*leftover.text));
  if (leftover.text) std::fprintf(stderr, "tarnwick: %s\n", leftover.text->c_str());
  return held;
}

namespace {

std::string sha256_of(std::string_view text) {
  auto hasher = platform::Sha256::create();
  if (!hasher) return {};
  hasher->update(std::as_bytes(std::span(text)));
  return sha256_hex(hasher->finish());
}

}  // namespace

std::expected<AppState, std::string> StateStore::change(const ChangeBody& body) {
  auto held = open();
  if (!held) return std::unexpected(std::move(held.error()));
  // The preload is dropped before reading because this change will make it stale; this runs with
  // state_lock_ already held through open().
  forget_preloaded();
  auto state = load_state(app_dir_);
  if (!state) return state;
  Change change(places());
  if (auto changed = body(*state, change); !changed) {
    // Takes back whatever moves the body already made before it failed.
    change.drop();
    return std::unexpected(std::move(changed.error()));
  }
  const std::string text = app_state_to_json_pretty(*state);
  // The new state is flushed to disk before any move, so the journal can name this file as its
  // commit file.
  auto pending = PendingState::write(app_dir_, text);
  if (!pending) {
    change.drop();
    return std::unexpected(std::move(pending.error()));
  }
  auto failed = [&](std::string error) -> std::expected<AppState, std::string> {
    // While a move is not taken back, its journal stays, and with it the commit file that
    // tells the next settle that the change never committed.
    if (!change.drop()) pending->keep();
    return std::unexpected(std::move(error));
  };
  // Only a change with moves needs the digest that its journal names.
  std::optional<std::string> digest;
  // The digest is of exactly the text that was written. A change without moves passes no digest.
  if (!change.empty()) digest = sha256_of(text);
  if (auto applied = change.apply(pending->temporary_path(), digest); !applied) {
    return failed(std::move(applied.error()));
  }
  // The rename is the commit, and only after it succeeds is the journal ended by commit_done.
  if (auto written = pending->commit(); !written) return failed(std::move(written.error()));
  change.commit_done();
  // Returns the state as the body left it, which is now what the file holds.
  return state;
}

// Follows the same steps as change(), but the commit file is an empty marker beside the state, and
// removing that marker is the commit.
std::expected<void, std::string> StateStore::change_files(const FilesChangeBody& body) {
  auto held = open();
  if (!held) return std::unexpected(std::move(held.error()));
  Change change(places());
  if (auto changed = body(change); !changed) {
    change.drop();
    return changed;
  }
  // The commit file: the state's form of temporary name, which the clean-up at start knows.
  const fs::path marker = app_dir_ / state_temporary_name();
  // The marker must be on disk before apply, since the journal names it.
  if (auto written = write_flushed(marker, ""); !written) {
    change.drop();
    return std::unexpected(io_error_to_string(written.error().error));
  }
  auto failed = [&](std::string error) -> std::expected<void, std::string> {
    // The marker goes only when drop takes every move back. Otherwise it stays, so the next settle
    // sees an uncommitted change.
    if (change.drop()) platform::remove_entry(marker);
    return std::unexpected(std::move(error));
  };
  if (auto applied = change.apply(marker, std::nullopt); !applied) {
    return failed(std::move(applied.error()));
  }
  if (auto e = platform::remove_entry(marker)) return failed(io_error_to_string(e));
  // Makes the marker's removal durable; its result is not checked.
  platform::sync_dir(app_dir_);
  change.commit_done();
  return {};
}

std::expected<PendingState, std::string> PendingState::write(const fs::path& app_dir,
                                                             std::string_view text) {
  if (auto ec = platform::create_dirs(app_dir)) return std::unexpected(io_error_to_string(ec));
  // Links are resolved first, so the temporary file sits in the final file's own folder and the
  // rename stays within one folder.
  fs::path target = state_file_target(app_dir);
  fs::path temp = target.parent_path() / state_temporary_name();
  if (auto written = write_flushed(temp, text); !written) {
    return std::unexpected(io_error_to_string(written.error().error));
  }
  return PendingState(std::move(target), std::move(temp));
}

// Emptying the source's temp_ means only one destructor ever removes the temporary file.
PendingState::PendingState(PendingState&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, {})) {}

// The path is empty after commit() or keep(), so only an abandoned write is removed; a failed
// removal is ignored.
PendingState::~PendingState() {
  if (!temp_.empty()) platform::remove_entry(temp_);
}

std::expected<void, std::string> PendingState::commit() {
  // On a failed rename temp_ stays set, and the destructor then removes the file.
  if (auto e = platform::replace_file(temp_, target_)) return std::unexpected(io_error_to_string(e));
  temp_.clear();
  platform::sync_dir(target_.parent_path());
  return {};
}

// Takes no locks of its own; serialising it with other writers is left to the caller.
std::expected<void, std::string> save_state(const fs::path& app_dir, const AppState& state) {
  auto pending = PendingState::write(app_dir, app_state_to_json_pretty(state));
  if (!pending) return std::unexpected(std::move(pending.error()));
  return pending->commit();
}

// Returns the first profile with that id. The pointer stays valid only until state.profiles is
// resized.
std::expected<Profile*, std::string> find_profile(AppState& state, std::string_view id) {
  auto it = std::ranges::find(state.profiles, id, &Profile::id);
  if (it == state.profiles.end()) return std::unexpected(texts::profile_not_found(id));
  return &*it;
}

// Holds only the mutex, not the lock file, and leaves preloaded_ and seed_ untouched.
AppState StateStore::read() {
  std::lock_guard held(state_lock_);
  return load_state(app_dir_).value_or(default_app_state());
}

void StateStore::preload_now() {
  std::lock_guard held(state_lock_);
  FileStamp stamp = stamp_of(app_dir_ / file_names::kStateFileName);
  auto state = load_state(app_dir_);
  // A failed read is still preloaded, as the default state's text, but only a good read becomes
  // the seed.
  std::string answer_json = app_state_to_json_response(state.value_or(default_app_state()));
  if (state) {
    std::lock_guard seed_held(seed_lock_);
    seed_ = answer_json;
  }
  preloaded_ = std::make_unique<Preloaded>(Preloaded{stamp, std::move(answer_json)});
}

void StateStore::preload(std::shared_ptr<StateStore> store) {
  // The detached thread holds a shared_ptr, which keeps the store alive until its read ends.
  std::thread([store = std::move(store)] { store->preload_now(); }).detach();
}

std::optional<std::string> StateStore::take_seed() {
  std::lock_guard held(seed_lock_);
  // Leaves seed_ empty, so a second call returns nothing.
  return std::exchange(seed_, std::nullopt);
}

void StateStore::forget_preloaded() {
  preloaded_.reset();
  std::lock_guard held(seed_lock_);
  seed_.reset();
}

StateJson StateStore::answer() {
  std::lock_guard held(state_lock_);
  // The preload is moved out whether or not it matches, so it is used at most once.
  std::unique_ptr<Preloaded> read = std::move(preloaded_);
  if (read && read->stamp == stamp_of(app_dir_ / file_names::kStateFileName)) {
    return {std::move(read->answer_json)};
  }
  return {app_state_to_json_response(load_state(app_dir_).value_or(default_app_state()))};
}

StateJson load_profiles(StateStore& store) { return store.answer(); }

std::expected<void, std::string> save_state_cmd(StateStore& store, AppState state) {
  // The stored state is read only as a check: an unreadable stored file is never replaced by
  // a page that only saw the default state.
  auto saved = store.change([&](AppState& stored, Change&) {
    stored = std::move(state);
    return std::expected<void, std::string>{};
  });
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

}  // namespace tarnwick
