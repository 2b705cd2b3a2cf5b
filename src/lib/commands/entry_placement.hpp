// Putting a finished entry (a mod's file or unpacked folder, made under a temporary name beside
// its place) under its final name, so that it can still be taken back until the state names it.
// What was there before is moved aside, never written through: a link, a junction or a special
// file under that name is replaced itself, and what it points to stays untouched.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tarnwick {

// Makes `staged` hold what a real folder at `target` holds and `staged` lacks, when `staged` is a
// folder too, so that files of the same name are replaced and others kept; a file and a folder
// of one name do not merge (is_a_directory, not_a_directory). Anything else at `target` is to be
// replaced whole. `target` itself is left as it is.
std::error_code merge_earlier(const std::filesystem::path& staged,
                              const std::filesystem::path& target);

class EntryPlacement {
 public:
  // Moves `staged` to `target`, in the same folder, with renames only; what was at `target`
  // waits aside under a temporary name. On failure nothing has moved.
  static std::expected<EntryPlacement, std::error_code> place(const std::filesystem::path& staged,
                                                              const std::filesystem::path& target);

  // Removes the new entry and puts the earlier one back.
  void undo();
  // Removes the earlier entry for good.
  void finish();

 private:
  EntryPlacement(std::filesystem::path target, std::optional<std::filesystem::path> aside)
      : target_(std::move(target)), aside_(std::move(aside)) {}
  std::filesystem::path target_;
  std::optional<std::filesystem::path> aside_;  // the earlier entry, under a temporary name
};

// Copies `source` (a file, or a folder with everything inside it) under a temporary name into
// the folder `dir`, and gives the copy's path. A failed copy leaves nothing.
std::expected<std::filesystem::path, std::error_code> stage_copy(
    const std::filesystem::path& source, const std::filesystem::path& dir);

}  // namespace tarnwick
