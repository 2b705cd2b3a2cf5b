/*
 * Brings what the game wrote into its copy of a profile's "Mods" back into that profile.
 * stage_game_writes asks changed_entries which files differ, copies each affected top-level entry
 * from the game's copy into a temporary entry beside its place in the profile, and fills that copy
 * with what only the profile held. plan_keeping_game_writes then turns the staged copies into puts
 * of a change. Staging touches no change, so it can run on another thread while other work goes
 * on.
 */
#include "commands/game_writes.hpp"

#include <set>
#include <system_error>

#include "commands/file_names.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/tree_diff.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

// A failure to read the kind counts as "not a real folder", the same as a file, a link or a
// missing entry.
bool is_real_dir(const fs::path& path) {
  auto kind = platform::entry_kind(path);
  return kind && *kind == platform::EntryKind::real_dir;
}

// Copies into the real folder `into` what the real folder `earlier` holds and `into` lacks,
// folder by folder; where both hold an entry of one name, `into`'s stays.
std::error_code add_missing(const fs::path& earlier, const fs::path& into) {
  return platform::list_dir(earlier, [&](const platform::DirEntry& entry) -> std::error_code {
    const fs::path target = into / entry.path.filename();
    auto kind = platform::entry_kind(target);
    if (!kind) return kind.error();
    // An entry that `into` lacks comes over whole. When both sides hold folders, the walk goes one
    // level down. Any other pair, such as a file against a folder or two files, keeps `into`'s
    // entry.
    if (*kind == platform::EntryKind::missing) return copy_as_is(entry.path, target);
    if (entry.is_real_dir && *kind == platform::EntryKind::real_dir) {
      return add_missing(entry.path, target);
    }
    return {};
  });
}

}  // namespace

std::error_code copy_as_is(const fs::path& source, const fs::path& dest) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(source, ec);
  if (ec) return ec;
  // symlink_status is checked first, so a link to a folder is copied as a link and is never
  // followed.
  if (fs::is_symlink(status)) {
    fs::copy_symlink(source, dest, ec);
    return ec;
  }
  if (!is_real_dir(source)) return platform::copy_file(source, dest);
  // The folder is made before it is listed, so an empty source folder still comes out as an empty
  // folder.
  if (auto e = platform::create_dirs(dest)) return e;
  return platform::list_dir(source, [&](const platform::DirEntry& entry) {
    return copy_as_is(entry.path, dest / entry.path.filename());
  });
}

std::expected<std::vector<KeptEntry>, std::string> stage_game_writes(const fs::path& game_mods,
                                                                     const fs::path& profile_mods) {
  std::vector<KeptEntry> kept;
  // A side that is missing, or is a file or a link, gives an empty list rather than an error.
  if (!is_real_dir(game_mods) || !is_real_dir(profile_mods)) return kept;
  auto changed = changed_entries(game_mods, profile_mods);
  if (!changed) return std::unexpected(tree_diff_error_text(changed.error()));
  // One move for each entry of "Mods" that gained something.
  std::set<fs::path> entries;
  for (const fs::path& relative : *changed) {
    // The first part of each changed path names the top-level entry. For example, "ModA/cfg/a.ini"
    // and "ModA/save.dat" both give "ModA", and the set keeps one entry for it.
    const fs::path entry = *relative.begin();
    const auto name = path_to_utf8(entry);
    if (name && is_mods_temporary(*name)) continue;
    entries.insert(entry);
  }
  for (const fs::path& entry : entries) {
    // The staged entry sits in profile_mods itself because the journal check accepts a staged
    // entry only in its target's own folder.
    const fs::path staged = profile_mods / temporary_entry_name(file_names::kUnpackSuffix);
    std::error_code failed = copy_as_is(game_mods / entry, staged);
    // Filling in what the game deleted happens only when both sides are real folders. A file that
    // replaced a folder, or the other way round, comes back as the game has it.
    if (!failed && is_real_dir(staged) && is_real_dir(profile_mods / entry)) {
      // What the game deleted from its copy stays in the profile.
      failed = add_missing(profile_mods / entry, staged);
    }
    if (failed) {
      platform::remove_own_tree(staged);
      // The first failure also removes every entry staged so far, so a failed call leaves nothing
      // behind.
      for (const KeptEntry& made : kept) platform::remove_own_tree(made.staged);
      return std::unexpected(io_error_to_string(failed));
    }
    kept.push_back(KeptEntry{entry, staged});
  }
  return kept;
}

void plan_keeping_game_writes(Change& change, const std::vector<KeptEntry>& kept,
                              const fs::path& profile_mods) {
  for (const KeptEntry& entry : kept) change.put(entry.staged, profile_mods / entry.name);
}

}  // namespace tarnwick
