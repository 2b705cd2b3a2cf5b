#include "commands/state_store.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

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

struct PreloadedState {
  fs::path app_dir;
  FileStamp stamp;  // taken before the read, so a write during the read shows as a change
  std::expected<AppState, std::string> state;
  std::string answer_json;  // `load_profiles` as the JSON text of its answer
};

// Under state_lock.
std::optional<PreloadedState> preloaded;

// The preloaded state as the JSON text of an answer, under a lock of its own so that taking it
// never waits for a read.
std::mutex seed_lock;
std::optional<std::string> seed;

// Under state_lock: the read made at start when "state.json" is still as it was then.
std::optional<PreloadedState> take_preloaded(const fs::path& app_dir) {
  std::optional<PreloadedState> read = std::exchange(preloaded, std::nullopt);
  if (!read || read->app_dir != app_dir ||
      read->stamp != stamp_of(app_dir / file_names::kStateFileName)) {
    return std::nullopt;
  }
  return read;
}

}  // namespace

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

std::expected<StateLock, std::string> StateLock::take(const fs::path& app_dir) {
  std::unique_lock held(state_lock);
  if (auto ec = platform::create_dirs(app_dir)) return std::unexpected(io_error_to_string(ec));
  auto file = platform::FileLock::acquire(app_dir / file_names::kStateLockFileName);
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

void preload_state_now() {
  const fs::path app_dir = app_data_dir();
  std::lock_guard lock(state_lock);
  FileStamp stamp = stamp_of(app_dir / file_names::kStateFileName);
  auto state = load_state(app_dir);
  std::string answer_json = app_state_to_json_response(state.value_or(default_app_state()));
  if (state) {
    std::lock_guard seed_held(seed_lock);
    seed = answer_json;
  }
  preloaded.emplace(PreloadedState{app_dir, stamp, std::move(state), std::move(answer_json)});
}

void preload_state() { std::thread(preload_state_now).detach(); }

std::optional<std::string> take_state_seed() {
  std::lock_guard lock(seed_lock);
  return std::exchange(seed, std::nullopt);
}

void forget_preloaded_state() {
  preloaded.reset();
  std::lock_guard lock(seed_lock);
  seed.reset();
}

AppState load_profiles() {
  const fs::path app_dir = app_data_dir();
  std::lock_guard lock(state_lock);
  if (auto read = take_preloaded(app_dir)) {
    return std::move(read->state).value_or(default_app_state());
  }
  return load_state(app_dir).value_or(default_app_state());
}

StateJson load_profiles_json() {
  const fs::path app_dir = app_data_dir();
  std::lock_guard lock(state_lock);
  if (auto read = take_preloaded(app_dir)) return {std::move(read->answer_json)};
  return {app_state_to_json_response(load_state(app_dir).value_or(default_app_state()))};
}

std::expected<void, std::string> save_state_cmd(AppState state) {
  // The stored state is read only as a check: an unreadable stored file is never replaced by
  // a page that only saw the default state.
  auto saved = change_state(app_data_dir(), [&](AppState& stored) {
    stored = std::move(state);
    return std::expected<void, std::string>{};
  });
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

}  // namespace tarnwick
