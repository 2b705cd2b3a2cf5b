#include "commands/state_store.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "commands/entry_placement.hpp"
#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/game_mods_switch.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

// What "state.json" looked like: a read of it is reused only while it still looks the same.
struct FileStamp {
  bool exists = false;
  std::uintmax_t size = 0;
  fs::file_time_type written{};
  bool operator==(const FileStamp&) const = default;
};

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

StateStore::StateStore(fs::path app_dir) : app_dir_(std::move(app_dir)) {}

StateStore::~StateStore() = default;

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
    if (!fs::is_symlink(fs::symlink_status(file, ec))) break;
    const fs::path target = fs::read_symlink(file, ec);
    if (ec) break;
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  return file;
}

}  // namespace

std::expected<StateLock, std::string> StateStore::lock() {
  std::unique_lock held(state_lock_);
  if (auto ec = platform::create_dirs(app_dir_)) return std::unexpected(io_error_to_string(ec));
  auto file = platform::FileLock::acquire(app_dir_ / file_names::kStateLockFileName);
  if (!file) return std::unexpected(io_error_to_string(file.error()));
  return StateLock(std::move(held), std::move(*file));
}

std::expected<PendingState, std::string> PendingState::write(const fs::path& app_dir,
                                                             const AppState& state) {
  if (auto ec = platform::create_dirs(app_dir)) return std::unexpected(io_error_to_string(ec));
  fs::path target = state_file_target(app_dir);
  fs::path temp = target.parent_path() / state_temporary_name();
  if (auto written = write_flushed(temp, app_state_to_json_pretty(state)); !written) {
    return std::unexpected(io_error_to_string(written.error().error));
  }
  return PendingState(std::move(target), std::move(temp));
}

PendingState::PendingState(PendingState&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, {})) {}

PendingState::~PendingState() {
  if (!temp_.empty()) platform::remove_entry(temp_);
}

std::expected<void, std::string> PendingState::commit() {
  if (auto e = platform::replace_file(temp_, target_)) return std::unexpected(io_error_to_string(e));
  temp_.clear();
  platform::sync_dir(target_.parent_path());
  return {};
}

std::expected<void, std::string> save_state(const fs::path& app_dir, const AppState& state) {
  auto pending = PendingState::write(app_dir, state);
  if (!pending) return std::unexpected(std::move(pending.error()));
  return pending->commit();
}

std::expected<Profile*, std::string> find_profile(AppState& state, std::string_view id) {
  auto it = std::ranges::find(state.profiles, id, &Profile::id);
  if (it == state.profiles.end()) return std::unexpected(texts::profile_not_found(id));
  return &*it;
}

AppState StateStore::read() {
  std::lock_guard held(state_lock_);
  return load_state(app_dir_).value_or(default_app_state());
}

void StateStore::preload_now() {
  std::lock_guard held(state_lock_);
  FileStamp stamp = stamp_of(app_dir_ / file_names::kStateFileName);
  auto state = load_state(app_dir_);
  std::string answer_json = app_state_to_json_response(state.value_or(default_app_state()));
  if (state) {
    std::lock_guard seed_held(seed_lock_);
    seed_ = answer_json;
  }
  preloaded_ = std::make_unique<Preloaded>(Preloaded{stamp, std::move(answer_json)});
}

void StateStore::preload(std::shared_ptr<StateStore> store) {
  std::thread([store = std::move(store)] { store->preload_now(); }).detach();
}

std::optional<std::string> StateStore::take_seed() {
  std::lock_guard held(seed_lock_);
  return std::exchange(seed_, std::nullopt);
}

void StateStore::forget_preloaded() {
  preloaded_.reset();
  std::lock_guard held(seed_lock_);
  seed_.reset();
}

StateJson StateStore::answer() {
  std::lock_guard held(state_lock_);
  std::unique_ptr<Preloaded> read = std::move(preloaded_);
  if (read && read->stamp == stamp_of(app_dir_ / file_names::kStateFileName)) {
    return {std::move(read->answer_json)};
  }
  return {app_state_to_json_response(load_state(app_dir_).value_or(default_app_state()))};
}

void StateStore::clean_up_at_start() {
  repair_interrupted_switch(*this);
  settle_interrupted_placements(*this);
  remove_stale_temporaries(app_dir_);
}

StateJson load_profiles(StateStore& store) { return store.answer(); }

std::expected<void, std::string> save_state_cmd(StateStore& store, AppState state) {
  // The stored state is read only as a check: an unreadable stored file is never replaced by
  // a page that only saw the default state.
  auto saved = store.change([&](AppState& stored) {
    stored = std::move(state);
    return std::expected<void, std::string>{};
  });
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

}  // namespace tarnwick
