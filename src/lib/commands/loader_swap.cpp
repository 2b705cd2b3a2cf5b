#include "commands/loader_swap.hpp"

#include <algorithm>
#include <cerrno>
#include <set>
#include <string_view>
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

// Inside the swap's folder: the new files, the earlier ones moved aside, and the list of the
// game folder's paths that did not exist before the swap (folders end in "/"), written whole
// before the first file moves. Each path of the list is ended by a NUL.
constexpr std::string_view kNewFolder = "new";
constexpr std::string_view kOldFolder = "old";
constexpr std::string_view kAddedList = "added";
constexpr std::string_view kAddedListTemp = "added.tmp";

// The files (anything but a real folder) under `root`, as paths relative to it, in order.
std::error_code list_files(const fs::path& root, const fs::path& relative,
                           std::vector<fs::path>& out) {
  return platform::list_dir(root / relative, [&](const platform::DirEntry& entry) {
    const fs::path inner = relative / entry.path.filename();
    if (entry.is_real_dir) return list_files(root, inner, out);
    out.push_back(inner);
    return std::error_code();
  });
}

std::expected<std::vector<fs::path>, std::error_code> files_under(const fs::path& root) {
  std::vector<fs::path> files;
  if (auto e = list_files(root, fs::path(), files)) return std::unexpected(e);
  std::ranges::sort(files);
  return files;
}

std::string list_text(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    text += path;
    text += '\0';
  }
  return text;
}

std::string relative_text(const fs::path& relative) {
  const std::u8string text = relative.generic_u8string();
  return std::string(text.begin(), text.end());
}

bool is_missing(const fs::path& path) {
  auto kind = platform::entry_kind(path);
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

std::expected<LoaderSwap, std::string> LoaderSwap::begin(const fs::path& game) {
  const fs::path folder = game / temporary_entry_name(file_names::kLoaderSwapSuffix);
  if (auto e = platform::create_dirs(folder / kNewFolder)) {
    platform::remove_tree(folder);
    return std::unexpected(io_error_to_string(e));
  }
  return LoaderSwap(game, folder);
}

LoaderSwap::LoaderSwap(LoaderSwap&& other) noexcept
    : game_(std::move(other.game_)), folder_(std::move(other.folder_)), done_(other.done_) {
  other.done_ = true;
}

LoaderSwap::~LoaderSwap() {
  if (!done_) undo_loader_swap(folder_, game_);
}

fs::path LoaderSwap::staged(const fs::path& relative) const {
  return folder_ / kNewFolder / relative;
}

std::expected<void, std::string> LoaderSwap::commit() {
  const fs::path new_files = folder_ / kNewFolder;
  auto listed = files_under(new_files);
  if (!listed) return std::unexpected(io_error_to_string(listed.error()));
  const std::vector<fs::path>& files = *listed;

  // Every check comes before the first change.
  std::vector<std::string> added;
  std::set<fs::path> added_folders;
  for (const fs::path& relative : files) {
    const fs::path target = game_ / relative;
    if (auto ok = check_replaceable(target); !ok) return ok;
    fs::path folder;
    for (const fs::path& part : relative.parent_path()) {
      folder /= part;
      if (!added_folders.contains(folder) && is_missing(game_ / folder)) {
        added_folders.insert(folder);
        added.push_back(relative_text(folder) + "/");
      }
    }
    if (is_missing(target)) added.push_back(relative_text(relative));
  }
  if (auto written =
          replace_whole(folder_ / kAddedList, list_text(added), folder_ / kAddedListTemp, false);
      !written) {
    return std::unexpected(io_error_to_string(written.error().error));
  }

  for (const fs::path& relative : files) {
    const fs::path target = game_ / relative;
    const fs::path aside = folder_ / kOldFolder / relative;
    std::error_code error = platform::create_dirs(target.parent_path());
    if (!error && !is_missing(target)) {
      error = platform::create_dirs(aside.parent_path());
      if (!error) error = platform::rename_entry(target, aside);
    }
    if (!error) error = platform::replace_file(new_files / relative, target);
    if (error) {
      done_ = true;
      undo_loader_swap(folder_, game_);
      return std::unexpected(io_error_to_string(error));
    }
  }

  // The new loader is in place: the earlier files go with the folder, which first takes the
  // name of a folder set aside for removal, so that no later start puts them back.
  done_ = true;
  const fs::path discarded = game_ / temporary_entry_name(file_names::kDiscardSuffix);
  if (platform::rename_entry(folder_, discarded)) {
    // Without the rename the earlier files would come back at the next start: keep trying to
    // remove them here instead.
    platform::remove_own_tree(folder_ / kOldFolder);
    platform::remove_own_tree(folder_);
    return {};
  }
  platform::remove_own_tree(discarded);
  return {};
}

void undo_loader_swap(const fs::path& folder, const fs::path& game) {
  bool whole = true;
  // The earlier files go back to their places, over the new ones.
  const fs::path old_files = folder / kOldFolder;
  if (auto moved_aside = files_under(old_files)) {
    for (const fs::path& relative : *moved_aside) {
      if (platform::replace_file(old_files / relative, game / relative)) whole = false;
    }
  } else if (!is_missing(old_files)) {
    whole = false;
  }
  // What the swap added goes again: a new file that has left the swap's folder, and a folder
  // that it made, once it is empty (deepest first).
  if (auto list = read_text_file(folder / kAddedList)) {
    std::vector<std::string_view> entries;
    for (std::string_view rest = *list; !rest.empty();) {
      const std::size_t end = rest.find('\0');
      entries.push_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::ranges::reverse(entries);
    for (std::string_view entry : entries) {
      const fs::path relative = path_from_utf8(entry);
      if (entry.ends_with('/')) {
        platform::remove_entry(game / relative.parent_path());
      } else if (is_missing(folder / kNewFolder / relative)) {
        if (platform::remove_entry(game / relative) && !is_missing(game / relative)) whole = false;
      }
    }
  } else if (list.error() != std::errc::no_such_file_or_directory) {
    whole = false;
  }
  if (whole) platform::remove_own_tree(folder);
}

}  // namespace tarnwick
