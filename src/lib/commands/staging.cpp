/*
 * Prepares entries under temporary names. stage_copy copies a file or folder into a folder, and
 * merge_earlier fills a staged folder with what the earlier folder at the target holds and the
 * staged one lacks, going folder by folder through copy_missing so that staged entries win.
 */
#include "commands/staging.hpp"

#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

// Copies into the real folder `into` what the real folder `earlier` holds and `into` lacks,
// folder by folder. A new file replaces an earlier one; a file and a folder of one name do not
// merge.
std::error_code copy_missing(const fs::path& earlier, const fs::path& into) {
  return platform::list_dir(earlier, [&](const platform::DirEntry& entry) -> std::error_code {
    const fs::path target = into / entry.path.filename();
    auto kind = platform::entry_kind(target);
    if (!kind) return kind.error();
    // When the entry is missing in `into`, the earlier entry is copied whole, a folder with
    // everything inside it.
    if (*kind == platform::EntryKind::missing) {
      return entry.is_real_dir ? copy_dir_recursive(entry.path, target)
                               : platform::copy_file(entry.path, target);
    }
    const bool new_is_dir = *kind == platform::EntryKind::real_dir;
    // Two folders recurse; a file against a folder fails either way round; a file over a file
    // keeps the staged one.
    if (entry.is_real_dir && new_is_dir) return copy_missing(entry.path, target);
    if (entry.is_real_dir) return std::make_error_code(std::errc::is_a_directory);
    if (new_is_dir) return std::make_error_code(std::errc::not_a_directory);
    return {};
  });
}

}  // namespace

std::error_code merge_earlier(const fs::path& staged, const fs::path& target) {
  auto kind = platform::entry_kind(target);
  if (!kind) return kind.error();
  // Anything but a real folder at the target, nothing included, is replaced whole, so nothing is
  // merged.
  if (*kind != platform::EntryKind::real_dir) return {};
  auto staged_kind = platform::entry_kind(staged);
  if (!staged_kind) return staged_kind.error();
  if (*staged_kind != platform::EntryKind::real_dir) {
    return std::make_error_code(std::errc::is_a_directory);
  }
  return copy_missing(target, staged);
}

std::expected<fs::path, std::error_code> stage_copy(const fs::path& source, const fs::path& dir) {
  auto kind = platform::entry_kind(source);
  if (!kind) return std::unexpected(kind.error());
  const bool is_dir = *kind == platform::EntryKind::real_dir;
  // Folders take the unpack suffix and files the download-part suffix.
  const fs::path staged =
      dir / temporary_entry_name(is_dir ? file_names::kUnpackSuffix : file_names::kDownloadPartSuffix);
  if (auto e = is_dir ? copy_dir_recursive(source, staged) : platform::copy_file(source, staged)) {
    // Removes a partial copy, so a failed copy leaves nothing behind.
    platform::remove_tree(staged);
    return std::unexpected(e);
  }
  return staged;
}

}  // namespace tarnwick
