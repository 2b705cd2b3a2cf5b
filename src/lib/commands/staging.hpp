// Entries made under a temporary name beside their place, ready for a change to put them there
// (Change::put).
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace tarnwick {

// Makes `staged` hold what a real folder at `target` holds and `staged` lacks, when `staged` is a
// folder too, so that files of the same name are replaced and others kept; a file and a folder
// of one name do not merge (is_a_directory, not_a_directory). Anything else at `target` is to be
// replaced whole. `target` itself is left as it is.
std::error_code merge_earlier(const std::filesystem::path& staged,
                              const std::filesystem::path& target);

// Copies `source` (a file, or a folder with everything inside it) under a temporary name into
// the folder `dir`, and gives the copy's path. A failed copy leaves nothing.
std::expected<std::filesystem::path, std::error_code> stage_copy(
    const std::filesystem::path& source, const std::filesystem::path& dir);

}  // namespace tarnwick
