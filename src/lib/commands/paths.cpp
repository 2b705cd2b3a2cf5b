#include "commands/paths.hpp"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "commands/file_names.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {

fs::path app_data_dir() {
  return platform::roaming_app_data_dir().value_or(fs::path(".")) / file_names::kProgramFolderName;
}

fs::path profile_dir(const fs::path& app_dir, std::string_view id) {
  return app_dir / "profiles" / path_from_utf8(id);
}

fs::path profile_mods_dir(const fs::path& app_dir, std::string_view id) {
  return profile_dir(app_dir, id) / "Mods";
}

std::optional<fs::path> find_game_path() {
  fs::path game = platform::game_folder();
  std::error_code ec;
  (void)fs::status(game, ec);
  if (ec) return std::nullopt;
  return game;
}

fs::path game_mods_path(const fs::path& game) { return game / file_names::kGameModsFolderName; }

fs::path game_mods_backup_path(const fs::path& game_mods) {
  fs::path backup = game_mods;
  backup.replace_extension(file_names::kGameModsBackupExtension);
  return backup;
}

fs::path first_switch_keep_folder(const fs::path& game_mods) {
  const fs::path game = game_mods.parent_path();
  fs::path candidate = game / file_names::kKeptModsFolderName;
  for (unsigned n = 2;; ++n) {
    auto kind = platform::entry_kind(candidate);
    if (kind && *kind == platform::EntryKind::missing) return candidate;
    candidate = game / (std::string(file_names::kKeptModsFolderName) + "-" + std::to_string(n));
  }
}

namespace {

// The process id and a number of this process's own, which make a temporary name unique.
std::pair<std::string, std::string> temporary_name_parts() {
  static std::atomic<unsigned> counter{0};
  return {std::to_string(platform::current_process_id()), std::to_string(counter++)};
}

}  // namespace

std::string temporary_entry_name(std::string_view suffix) {
  auto [pid, n] = temporary_name_parts();
  return std::string(file_names::kTemporaryPrefix) + pid + "-" + n + std::string(suffix);
}

std::string state_temporary_name() {
  auto [pid, n] = temporary_name_parts();
  return std::string(file_names::kStateFileName) + "." + pid + "." + n +
         std::string(file_names::kTemporaryFileSuffix);
}

namespace {

// Reads "<digits>" + `separator` + "<digits>" + `suffix` at the start of `text` (all of it) and
// gives the first number: the process id in a temporary name.
std::optional<std::uint32_t> temporary_owner(std::string_view text, char separator,
                                             std::string_view suffix) {
  if (!text.ends_with(suffix)) return std::nullopt;
  text.remove_suffix(suffix.size());
  const std::size_t split = text.find(separator);
  if (split == std::string_view::npos) return std::nullopt;
  const std::string_view pid = text.substr(0, split);
  const std::string_view count = text.substr(split + 1);
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == s.npos;
  };
  if (!digits(pid) || !digits(count)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : pid) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The owner of ".tarnwick-<pid>-<n>" followed by one of `suffixes`, or none.
std::optional<std::uint32_t> temporary_entry_owner(
    std::string_view name, std::initializer_list<std::string_view> suffixes) {
  if (!name.starts_with(file_names::kTemporaryPrefix)) return std::nullopt;
  name.remove_prefix(file_names::kTemporaryPrefix.size());
  for (std::string_view suffix : suffixes) {
    if (auto owner = temporary_owner(name, '-', suffix)) return owner;
  }
  return std::nullopt;
}

// The owner of "state.json.<pid>.<n>.tmp", or none.
std::optional<std::uint32_t> state_temporary_owner(std::string_view name) {
  const std::string prefix = std::string(file_names::kStateFileName) + ".";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  return temporary_owner(name, '.', file_names::kTemporaryFileSuffix);
}

// Calls `clear` for each entry of `dir` that `owner_of` names as a temporary entry of a process
// that is no longer running.
template <class Owner, class Clear>
void clear_stale_in(const fs::path& dir, Owner owner_of, Clear clear) {
  std::vector<fs::path> stale;
  platform::list_dir(dir, [&](const platform::DirEntry& entry) {
    const auto name = path_to_utf8(entry.path.filename());
    const auto owner = name ? owner_of(*name) : std::nullopt;
    if (owner && !platform::process_running(*owner)) stale.push_back(entry.path);
    return std::error_code();
  });
  for (const fs::path& path : stale) clear(path);
}

template <class Owner>
void remove_stale_in(const fs::path& dir, Owner owner_of) {
  // Every temporary entry is the program's own: read-only marks do not keep it.
  clear_stale_in(dir, owner_of, [](const fs::path& path) { platform::remove_own_tree(path); });
}

std::optional<std::uint32_t> mods_temporary_owner(std::string_view name) {
  return temporary_entry_owner(name, {file_names::kDownloadPartSuffix, file_names::kUnpackSuffix,
                                      file_names::kDiscardSuffix});
}

}  // namespace

bool is_mods_temporary(std::string_view name) { return mods_temporary_owner(name).has_value(); }

bool is_own_temporary(std::string_view name) {
  return is_mods_temporary(name) ||
         temporary_entry_owner(name, {file_names::kLoaderSwapSuffix}).has_value();
}

bool is_temporary_of_ended_process(std::string_view name, std::string_view suffix) {
  auto owner = temporary_entry_owner(name, {suffix});
  return owner && !platform::process_running(*owner);
}

bool is_state_temporary(std::string_view name) { return state_temporary_owner(name).has_value(); }

void remove_stale_temporaries(const fs::path& app_dir) {
  auto made_or_set_aside = [](std::string_view name) {
    return temporary_entry_owner(name, {file_names::kUnpackSuffix, file_names::kDiscardSuffix});
  };
  remove_stale_in(app_dir, state_temporary_owner);
  // Profile folders being made or removed.
  remove_stale_in(app_dir / "profiles", made_or_set_aside);
  platform::list_dir(app_dir / "profiles", [](const platform::DirEntry& entry) {
    if (entry.is_real_dir) remove_stale_in(entry.path / "Mods", mods_temporary_owner);
    return std::error_code();
  });
  if (auto game = find_game_path()) {
    // Copies that a switch of an earlier version took from a download under way.
    remove_stale_in(game_mods_path(*game), mods_temporary_owner);
    // The copies of switches and the loader's files that did not end, and what was set aside.
    remove_stale_in(*game, made_or_set_aside);
  }
}

std::expected<void, std::string> refuse_nul(std::string_view name) {
  if (name.find('\0') == std::string_view::npos) return {};
  return std::unexpected(texts::entry_name_refused(name, texts::kHoldsNul));
}

std::expected<void, std::string> check_path_text(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return {};
  return std::unexpected(texts::path_refused(path, texts::kPathHoldsNul));
}

std::expected<void, std::string> check_entry_name(std::string_view name) {
  const char* why = nullptr;
  if (name.empty()) {
    why = "the name is empty";
  } else if (name == "." || name == "..") {
    why = "the name refers to a folder itself";
  } else if (name.find_first_of("/\\") != std::string_view::npos) {
    why = "the name holds a path separator";
  } else if (name.find(':') != std::string_view::npos) {
    why = "the name holds ':'";
  }
  if (why != nullptr) return std::unexpected(texts::entry_name_refused(name, why));
  // The system reads a path only up to a NUL: "a.dll\0.txt" would name "a.dll".
  if (auto refused = refuse_nul(name); !refused) return refused;
  // Names that this system maps to a device or to another name (Windows).
  if (auto unusable = platform::unusable_entry_name(name)) {
    return std::unexpected(texts::entry_name_refused(name, *unusable));
  }
  return {};
}

std::expected<void, std::string> check_profile_id(std::string_view id) {
  return check_entry_name(id);
}

namespace {

// A path's native text: UTF-8 bytes on Linux, UTF-16 on Windows. Each system uses one.
[[maybe_unused]] std::optional<std::string> native_to_utf8(std::string_view native, bool lossy) {
  if (is_valid_utf8(native)) return std::string(native);
  if (lossy) return to_valid_utf8_lossy(native);
  return std::nullopt;
}

[[maybe_unused]] std::optional<std::string> native_to_utf8(std::wstring_view native, bool lossy) {
  return utf16_to_utf8(native, lossy);
}

}  // namespace

std::optional<std::string> path_to_utf8(const fs::path& path) {
  return native_to_utf8(path.native(), false);
}

std::string path_to_utf8_lossy(const fs::path& path) {
  return *native_to_utf8(path.native(), true);
}

fs::path path_from_utf8(std::string_view text) {
  return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace tarnwick
