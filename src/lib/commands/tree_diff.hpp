// What a copy of a folder tree holds that the tree it was copied from lacks or holds otherwise,
// told without reading the files: copy_dir_recursive stamps each copy with its original's size
// and time of last change, and every later write of the copy sets that time to the clock's
// present, so a file whose size and time both still match at full resolution is the copy as made.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tarnwick {

// An entry that stops the comparison, with why.
struct TreeDiffError {
  std::filesystem::path path;
  std::error_code error;
};

// The text of such a failure, naming the entry.
std::string tree_diff_error_text(const TreeDiffError& failure);

// The paths, relative to `copy`, of the entries of `copy` that `original` lacks or holds
// otherwise: a regular file whose size or time of last change differs, an entry of another kind
// (a file where a folder was, a link where a file was), a link whose target differs. Real folders
// on both sides are compared entry by entry; a folder that `original` lacks is given as one path.
// Entries that only `original` holds are not given. Links are never followed, but for one case:
// a file of the copy where `original` holds a link to a file is compared with that file, as the
// copy took its content, size and time from it. Folders are compared on a few threads at once.
//
// Fails, naming the entry, on a pipe, socket or device in `copy` (IoFailure::not_regular_file),
// on a folder of either tree that cannot be listed, and on a file or link to be given that cannot
// be read: so that whatever is then copied back can be.
std::expected<std::vector<std::filesystem::path>, TreeDiffError> changed_entries(
    const std::filesystem::path& copy, const std::filesystem::path& original);

}  // namespace tarnwick
