// Putting finished entries (a mod's file or unpacked folder, a profile's folder, made under a
// temporary name beside its place) under their final names, and taking entries away, in step
// with a change of the state: the renames happen once the new state is on the disk and right
// before it replaces "state.json", and a journal in the program folder says what they are, so
// that a process killed at any moment between the two leaves nothing the next start cannot put
// right. What was under a final name before is moved aside, never written through: a link, a
// junction or a special file is replaced itself, and what it points to stays untouched.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/state_store.hpp"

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

// One entry's move: `staged` to `target` (or, with no `staged`, `target` taken away), what was
// at `target` waiting aside until the state is written.
struct Placement {
  std::optional<std::filesystem::path> staged;
  std::filesystem::path target;
  std::filesystem::path aside;  // a temporary name beside `target`
  bool had_earlier = false;     // whether `target` held an entry before
};

// The placements of one change of the state, used under the state's locks:
// add() while the change is worked out, apply() as its last step before "state.json" is
// replaced, then finish() once it is replaced or undo() when anything failed.
class Placements {
 public:
  void put(const std::filesystem::path& staged, const std::filesystem::path& target);
  void take_away(const std::filesystem::path& target);

  // Writes the journal (naming the state's temporary file, which exists until the state is
  // committed), then makes the moves. On failure the moves made are taken back.
  std::expected<void, std::string> apply(const std::filesystem::path& app_dir,
                                         const PendingState& pending);
  // The earlier entries back, the new ones removed; then the journal goes.
  void undo();
  // The earlier entries removed for good (what cannot go now goes at a later start); then the
  // journal goes.
  void finish();

  // The steps of StateStore::change that make these placements with the change.
  auto steps(std::filesystem::path app_dir) {
    return StateSteps{.undo = [this] { undo(); },
                      .place = [this, app_dir](const PendingState& pending) {
                        return apply(app_dir, pending);
                      },
                      .saved = [this] { finish(); }};
  }

 private:
  std::vector<Placement> planned_;
  std::size_t applied_ = 0;
  std::optional<std::filesystem::path> journal_dir_;  // where the journal stands, once written
};

// At start, under the state's locks: ends the placements of a process that was killed while a
// journal stood, by finish() when its state reached "state.json" and by undo() otherwise. Takes
// no lock and changes nothing when there is no journal.
void settle_interrupted_placements(StateStore& store);

}  // namespace tarnwick
