#include "commands/state_store.hpp"

#include <algorithm>

#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {

std::expected<AppState, std::string> load_state(const fs::path& app_dir) {
  auto text = read_text_file(app_dir / texts::kStateFileName);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return default_app_state();
    return std::unexpected(
        texts::state_unreadable(file_error_text(app_dir / texts::kStateFileName, text.error())));
  }
  auto state = parse_app_state(*text);
  if (!state) return std::unexpected(texts::state_unreadable(state.error()));
  return state;
}

std::expected<void, std::string> save_state(const fs::path& app_dir, const AppState& state) {
  if (auto ec = platform::create_dirs(app_dir)) return std::unexpected(io_error_to_string(ec));
  if (auto replaced =
          replace_whole(app_dir / texts::kStateFileName, app_state_to_json_pretty(state),
                        app_dir / state_temporary_name(), false);
      !replaced) {
    return std::unexpected(io_error_to_string(replaced.error().error));
  }
  return {};
}

std::expected<Profile*, std::string> find_profile(AppState& state, std::string_view id) {
  auto it = std::ranges::find(state.profiles, id, &Profile::id);
  if (it == state.profiles.end()) return std::unexpected(texts::profile_not_found(id));
  return &*it;
}

AppState load_profiles() {
  const fs::path app_dir = app_data_dir();
  std::lock_guard lock(state_lock);
  return load_state(app_dir).value_or(default_app_state());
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
