/*
 * Stages a loader's new files in a temporary folder inside the game folder and plans their swap
 * into place within one Change. begin makes the folder and its "new" subfolder, callers write each
 * file at staged(relative), and plan lists those files, checks every game target first, then hands
 * the folder to the change. Until plan hands it over, the destructor removes the folder.
 */
#include "commands/loader_swap.hpp"

#include <algorithm>
#include <set>
#include <system_error>
#include <vector>

#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

std::error_code list_files(const fs::path& root, const fs::path& relative,
                           std::vector<fs::path>& out) {
  return platform::list_dir(root / relative, [&](const platform::DirEntry& entry) {
    const fs::path inner = relative / entry.path.filename();
    // Only real folders are descended into; anything else, links included, is listed as a file.
    if (entry.is_real_dir) return list_files(root, inner, out);
    out.push_back(inner);
    return std::error_code();
  });
}

bool is_missing(const fs::path& path) {
  auto kind = platform::entry_kind(path);
  // An entry_kind error counts as not missing, so no folder is planned for that path.
  return kind && *kind == platform::EntryKind::missing;
}

// Whether the game file `target` may be replaced: nothing there, or a file that this process
// may write (opening it changes nothing).
std::expected<void, std::string> check_replaceable(const fs::path& target) {
  auto kind = platform::entry_kind(target);
  std::error_code error;
  if (!kind) {
    error = kind.error();
  } else if (*kind == platform::EntryKind::missing) {
    return {};
  } else if (*kind == platform::EntryKind::real_dir) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (auto opened = platform::File::open_write(target); !opened) {
    // A link that leads nowhere is replaced like a file.
    if (opened.error() == std::errc::no_such_file_or_directory) return {};
    error = opened.error();
  } else {
    return {};
  }
  return std::unexpected(
      texts::loader_file_not_replaceable(path_to_utf8_lossy(target), io_error_to_string(error)));
}

}  // namespace

std::expected<std::vector<fs::path>, std::error_code> files_under(const fs::path& root) {
  std::vector<fs::path> files;
  if (auto e = list_files(root, fs::path(), files)) return std::unexpected(e);
  // Listing order comes from the system; sorting fixes the order in which plan queues the swaps.
  std::ranges::sort(files);
  return files;
}

std::expected<LoaderStage, std::string> LoaderStage::begin(const fs::path& game) {
  const fs::path folder = game / temporary_entry_name(file_names::kUnpackSuffix);
  if (auto e = platform::create_dirs(folder / kLoaderNewFolder)) {
    // Removes whatever create_dirs made before it failed.
    platform::remove_tree(folder);
    return std::unexpected(io_error_to_string(e));
  }
  return LoaderStage(game, folder);
}

LoaderStage::LoaderStage(LoaderStage&& other) noexcept
    : game_(std::move(other.game_)),
      folder_(std::move(other.folder_)),
      handed_over_(other.handed_over_) {
  // The moved-from stage counts as handed over, so its destructor leaves the folder to the new
  // owner.
  other.handed_over_ = true;
}

LoaderStage::~LoaderStage() {
  if (!handed_over_) platform::remove_own_tree(folder_);
}

fs::path LoaderStage::staged(const fs::path& relative) const {
  return folder_ / kLoaderNewFolder / relative;
}

std::expected<void, std::string> LoaderStage::plan(Change& change) {
  const fs::path new_files = folder_ / kLoaderNewFolder;
  auto listed = files_under(new_files);
  if (!listed) return std::unexpected(io_error_to_string(listed.error()));
  // Every check comes before the first change.
  for (const fs::path& relative : *listed) {
    if (auto ok = check_replaceable(game_ / relative); !ok) return ok;
  }
  // Set before the change takes the folder, so this stage's destructor no longer removes it.
  handed_over_ = true;
  change.own_folder(folder_);
  std::set<fs::path> made;
  for (const fs::path& relative : *listed) {
    fs::path folder;
    for (const fs::path& part : relative.parent_path()) {
      folder /= part;
      // Folders are only queued here, so a later file still sees them missing; for "a/b/x.dll"
      // then "a/c/y.dll", `made` keeps "a" from being queued twice.
      if (!made.contains(folder) && is_missing(game_ / folder)) {
        made.insert(folder);
        change.make_folder(game_ / folder);
      }
    }
    // The earlier game file moves to the same relative path under "old".
    change.swap_loader_file(new_files / relative, game_ / relative,
                            folder_ / kLoaderOldFolder / relative);
  }
  return {};
}

}  // namespace tarnwick
