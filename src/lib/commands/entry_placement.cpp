#include "commands/entry_placement.hpp"

#include "commands/files.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"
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
    if (*kind == platform::EntryKind::missing) {
      return entry.is_real_dir ? copy_dir_recursive(entry.path, target)
                               : platform::copy_file(entry.path, target);
    }
    const bool new_is_dir = *kind == platform::EntryKind::real_dir;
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
  if (*kind != platform::EntryKind::real_dir) return {};
  auto staged_kind = platform::entry_kind(staged);
  if (!staged_kind) return staged_kind.error();
  if (*staged_kind != platform::EntryKind::real_dir) {
    return std::make_error_code(std::errc::is_a_directory);
  }
  return copy_missing(target, staged);
}

std::expected<EntryPlacement, std::error_code> EntryPlacement::place(const fs::path& staged,
                                                                     const fs::path& target) {
  auto kind = platform::entry_kind(target);
  if (!kind) return std::unexpected(kind.error());
  std::optional<fs::path> aside;
  if (*kind != platform::EntryKind::missing) {
    aside = target.parent_path() / temporary_entry_name(texts::kDiscardSuffix);
    if (auto e = platform::rename_entry(target, *aside)) return std::unexpected(e);
  }
  if (auto e = platform::rename_entry(staged, target)) {
    if (aside) platform::rename_entry(*aside, target);
    return std::unexpected(e);
  }
  return EntryPlacement(target, std::move(aside));
}

void EntryPlacement::undo() {
  platform::remove_tree(target_);
  if (aside_) platform::rename_entry(*aside_, target_);
  aside_.reset();
}

void EntryPlacement::finish() {
  // A link set aside goes itself: remove_tree never follows one.
  if (aside_) platform::remove_tree(*aside_);
  aside_.reset();
}

std::expected<fs::path, std::error_code> stage_copy(const fs::path& source, const fs::path& dir) {
  auto kind = platform::entry_kind(source);
  if (!kind) return std::unexpected(kind.error());
  const bool is_dir = *kind == platform::EntryKind::real_dir;
  const fs::path staged =
      dir / temporary_entry_name(is_dir ? texts::kUnpackSuffix : texts::kDownloadPartSuffix);
  if (auto e = is_dir ? copy_dir_recursive(source, staged) : platform::copy_file(source, staged)) {
    platform::remove_tree(staged);
    return std::unexpected(e);
  }
  return staged;
}

}  // namespace tarnwick
