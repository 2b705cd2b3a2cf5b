#include "commands/mods.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "commands/archive.hpp"
#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/state_store.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

bool is_active(const AppState& state, std::string_view id) {
  return state.active_profile_id && *state.active_profile_id == id;
}

// Appends `entry` unless a mod with the same hash is listed; a listed one stays as it is.
void list_mod(Profile& profile, const ModRef& entry) {
  if (std::ranges::find(profile.mods, entry.hash, &ModRef::hash) == profile.mods.end()) {
    profile.mods.push_back(entry);
  }
}

// Removes what exists at `path`, links followed: a folder with everything inside it (a link
// itself, never its target), anything else as a file. Nothing there is nothing to do.
std::expected<void, std::string> remove_entry(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return {};
  if (fs::is_directory(status)) {
    ec = platform::remove_tree(path);
  } else {
    fs::remove(path, ec);
  }
  if (ec) return std::unexpected(io_error_to_string(ec));
  return {};
}

std::expected<void, std::string> write_file(const fs::path& path,
                                            std::span<const std::uint8_t> bytes) {
  auto file = platform::File::create(path);
  if (!file) return std::unexpected(io_error_to_string(file.error()));
  if (auto e = file->write_all(std::as_bytes(bytes))) return std::unexpected(io_error_to_string(e));
  if (auto e = file->close()) return std::unexpected(io_error_to_string(e));
  return {};
}

// Copies a profile's entry into the game's "Mods" folder, merging into a folder already there.
// `added` is set to the copy when the game's folder held nothing of that name before.
std::expected<void, std::string> mirror_into_game(const fs::path& mods_dir, const fs::path& game,
                                                  std::string_view file_name,
                                                  std::optional<fs::path>& added) {
  const fs::path game_mods = game_mods_path(game);
  std::error_code ec;
  fs::create_directories(game_mods, ec);
  if (ec) return std::unexpected(io_error_to_string(ec));
  const fs::path source = mods_dir / path_from_utf8(file_name);
  const fs::path target = game_mods / path_from_utf8(file_name);
  if (auto before = platform::entry_kind(target); before && *before == platform::EntryKind::missing)
    added = target;
  if (fs::is_directory(source, ec)) {
    ec = copy_dir_recursive(source, target);
  } else {
    ec = platform::copy_file(source, target);
  }
  if (ec) return std::unexpected(io_error_to_string(ec));
  return {};
}

// The entries of a folder, listed whole before any of them is moved.
std::expected<std::vector<platform::DirEntry>, std::error_code> entries_of(const fs::path& dir) {
  std::vector<platform::DirEntry> entries;
  if (auto e = platform::list_dir(dir, [&](const platform::DirEntry& entry) {
        entries.push_back(entry);
        return std::error_code();
      })) {
    return std::unexpected(e);
  }
  return entries;
}

// Whether the content of `from` can move into the real folder `to`: a folder merges into a real
// folder or takes a free name, a file replaces anything but a folder.
std::error_code check_merge(const fs::path& from, const fs::path& to) {
  auto entries = entries_of(from);
  if (!entries) return entries.error();
  for (const platform::DirEntry& entry : *entries) {
    const fs::path target = to / entry.path.filename();
    auto kind = platform::entry_kind(target);
    if (!kind) return kind.error();
    if (*kind == platform::EntryKind::missing) continue;
    if (entry.is_real_dir) {
      if (*kind != platform::EntryKind::real_dir) {
        return std::make_error_code(std::errc::not_a_directory);
      }
      if (auto e = check_merge(entry.path, target)) return e;
    } else if (*kind == platform::EntryKind::real_dir) {
      return std::make_error_code(std::errc::is_a_directory);
    }
  }
  return {};
}

// Moves the content of `from` into the real folder `to`, as check_merge found it can.
std::error_code merge_into(const fs::path& from, const fs::path& to) {
  auto entries = entries_of(from);
  if (!entries) return entries.error();
  for (const platform::DirEntry& entry : *entries) {
    const fs::path target = to / entry.path.filename();
    auto kind = platform::entry_kind(target);
    if (!kind) return kind.error();
    const bool merge = entry.is_real_dir && *kind == platform::EntryKind::real_dir;
    if (auto e =
            merge ? merge_into(entry.path, target) : platform::rename_entry(entry.path, target)) {
      return e;
    }
  }
  return {};
}

}  // namespace

std::expected<void, std::string> unpack_mod_archive(ZipArchive& archive,
                                                    const fs::path& unpack_dir) {
  auto existing = platform::entry_kind(unpack_dir);
  if (!existing) return std::unexpected(io_error_to_string(existing.error()));
  // Only a real folder is unpacked over; a file or a link of that name is left alone.
  if (*existing == platform::EntryKind::other) {
    return std::unexpected(io_error_to_string(std::make_error_code(std::errc::file_exists)));
  }
  const fs::path temp = unpack_dir.parent_path() / temporary_entry_name(texts::kUnpackSuffix);
  auto fail = [&](std::string text) -> std::expected<void, std::string> {
    platform::remove_tree(temp);
    return std::unexpected(std::move(text));
  };
  if (auto e = platform::create_dirs(temp)) return fail(io_error_to_string(e));
  if (auto unpacked = extract_zip_to_dir(archive, temp); !unpacked) {
    return fail(std::move(unpacked.error()));
  }
  if (*existing == platform::EntryKind::missing) {
    if (auto e = platform::rename_entry(temp, unpack_dir)) return fail(io_error_to_string(e));
    return {};
  }
  if (auto e = check_merge(temp, unpack_dir)) return fail(io_error_to_string(e));
  if (auto e = merge_into(temp, unpack_dir)) return fail(io_error_to_string(e));
  platform::remove_tree(temp);
  return {};
}

bool is_mod_archive(std::string_view file_name) {
  // No character outside ASCII lower-cases to one of ".zip", so comparing the last four bytes
  // without regard to ASCII case is the Unicode rule.
  constexpr std::string_view kSuffix = ".zip";
  if (file_name.size() < kSuffix.size()) return false;
  return std::ranges::equal(
      file_name.substr(file_name.size() - kSuffix.size()), kSuffix,
      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

std::string unpack_folder_name(std::string_view file_name) {
  return std::string(file_name) + "_extracted";
}

std::expected<AppState, std::string> complete_mod_install(const fs::path& app_dir,
                                                          std::string_view profile_id,
                                                          const fs::path& mods_dir,
                                                          const ModRef& entry) {
  bool named_before = false;
  std::optional<fs::path> game_copy;
  return change_state(
      app_dir,
      [&](AppState& state) -> std::expected<void, std::string> {
        auto found = find_profile(state, profile_id);
        if (!found) return std::unexpected(std::move(found.error()));
        Profile& profile = **found;
        // An entry that the stored state already names stays whatever happens below; a new
        // one must not outlive a state that fails to list it.
        named_before = std::ranges::find(profile.mods, entry.file_name, &ModRef::file_name) !=
                       profile.mods.end();
        list_mod(profile, entry);
        if (!is_active(state, profile_id)) return {};
        auto game = find_game_path();
        if (!game) return {};
        return mirror_into_game(mods_dir, *game, entry.file_name, game_copy);
      },
      [&] {
        // Unlisted files would be copied into the game by every later switch: take away what
        // this install added, in the profile and in the game's "Mods" folder.
        if (named_before) return;
        platform::remove_tree(mods_dir / path_from_utf8(entry.file_name));
        if (game_copy) platform::remove_tree(*game_copy);
      });
}

std::expected<AppState, std::string> install_into_profile(const std::string& profile_id,
                                                          const std::string& file_name,
                                                          const ModRef& mod_ref,
                                                          const ModFile& mod_file) {
  // The profile id becomes a folder name: one that could reach outside "profiles" is refused
  // like a file name, before anything is written.
  for (std::string_view name : {std::string_view(file_name), std::string_view(mod_ref.file_name),
                                std::string_view(profile_id)}) {
    if (auto checked = check_entry_name(name); !checked) return std::unexpected(checked.error());
  }
  const fs::path app_dir = app_data_dir();
  const fs::path mods_dir = profile_mods_dir(app_dir, profile_id);
  std::error_code ec;
  fs::create_directories(mods_dir, ec);
  if (ec) return std::unexpected(io_error_to_string(ec));

  const fs::path file = mods_dir / path_from_utf8(file_name);
  if (auto put = mod_file.put(file); !put) return std::unexpected(std::move(put.error()));
  if (!is_mod_archive(file_name))
    return complete_mod_install(app_dir, profile_id, mods_dir, mod_ref);

  ModRef entry = mod_ref;
  entry.file_name = unpack_folder_name(file_name);
  {
    // A failed unpacking takes the archive file away again: nothing half-installed stays in
    // the profile.
    auto archive = mod_file.open_archive(file);
    std::expected<void, std::string> unpacked =
        archive ? unpack_mod_archive(*archive, mods_dir / path_from_utf8(entry.file_name))
                : std::unexpected(std::move(archive.error()));
    if (!unpacked) {
      platform::remove_entry(file);
      return std::unexpected(std::move(unpacked.error()));
    }
  }
  if (auto e = platform::remove_entry(file)) return std::unexpected(io_error_to_string(e));
  return complete_mod_install(app_dir, profile_id, mods_dir, entry);
}

std::expected<AppState, std::string> install_mod_to_profile(const std::string& profile_id,
                                                            const std::string& file_name,
                                                            std::span<const std::uint8_t> mod_bytes,
                                                            const ModRef& mod_ref) {
  return install_into_profile(
      profile_id, file_name, mod_ref,
      ModFile{.put = [&](const fs::path& file) { return write_file(file, mod_bytes); },
              // Unpacked from the bytes in memory, not from the file just written.
              .open_archive = [&](const fs::path&) { return ZipArchive::open_bytes(mod_bytes); }});
}

std::expected<AppState, std::string> register_mod_with_profile(const std::string& profile_id,
                                                               const ModRef& mod_ref) {
  return change_state(app_data_dir(), [&](AppState& state) -> std::expected<void, std::string> {
    auto profile = find_profile(state, profile_id);
    if (!profile) return std::unexpected(std::move(profile.error()));
    list_mod(**profile, mod_ref);
    return {};
  });
}

std::expected<AppState, std::string> remove_mod_from_profile(const std::string& profile_id,
                                                             const std::string& mod_hash) {
  const fs::path app_dir = app_data_dir();
  return change_state(app_dir, [&](AppState& state) -> std::expected<void, std::string> {
    auto found = find_profile(state, profile_id);
    if (!found) return std::unexpected(std::move(found.error()));
    Profile& profile = **found;
    auto listed = std::ranges::find(profile.mods, mod_hash, &ModRef::hash);
    if (listed == profile.mods.end()) return {};
    const fs::path name = path_from_utf8(listed->file_name);
    const bool removable = check_entry_name(listed->file_name) && check_entry_name(profile_id);
    profile.mods.erase(listed);
    // A name that could reach outside a "Mods" folder leaves the list but removes nothing.
    if (!removable) return {};
    if (auto removed = remove_entry(profile_mods_dir(app_dir, profile_id) / name); !removed) {
      return removed;
    }
    if (!is_active(state, profile_id)) return {};
    auto game = find_game_path();
    if (!game) return {};
    return remove_entry(game_mods_path(*game) / name);
  });
}

bool is_mod_file_present(const std::string& profile_id, const std::string& file_name,
                         const std::string& expected_hash) {
  if (!check_entry_name(file_name) || !check_entry_name(profile_id)) return false;
  const fs::path path = profile_mods_dir(app_data_dir(), profile_id) / path_from_utf8(file_name);
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  auto hash = hash_file(path);
  return hash && *hash == expected_hash;
}

}  // namespace tarnwick
