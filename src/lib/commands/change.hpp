// One change of the disk: the moves that a command plans while it works out its new state, made
// in one go right before the state commits, under one journal. The state store runs it
// (StateStore::change); a command only says what moves.
//
// What was under a final name before moves aside, never written through: a link, a junction or
// a special file is replaced itself, and what it points to stays untouched.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/journal.hpp"

namespace tarnwick {

class Change {
 public:
  explicit Change(ChangePlaces places) : places_(std::move(places)) {}
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  // A change that never committed takes back what it moved.
  ~Change();

  // The moves a command plans.
  // Puts the entry `staged` (made under a temporary name beside `target`) under its final name.
  void put(const std::filesystem::path& staged, const std::filesystem::path& target);
  // Takes the entry at `target` away.
  void take_away(const std::filesystem::path& target);
  // Puts `staged` (a copy made in the game folder) as the game's "Mods"; the earlier "Mods"
  // waits as "Mods.bak" and is then removed, or kept as `keep_earlier_as`.
  void swap_game_mods(const std::filesystem::path& staged, const std::filesystem::path& game_mods,
                      std::optional<std::filesystem::path> keep_earlier_as);
  // Puts the loader file `staged` at `target` in the game folder, the earlier one aside at
  // `aside`; both lie in `folder` (see own_folder).
  void swap_loader_file(const std::filesystem::path& staged, const std::filesystem::path& target,
                        const std::filesystem::path& aside);
  // A folder that the loader's files need in the game folder, made with the change.
  void make_folder(const std::filesystem::path& folder);
  // A folder of the program's own that the change works in, removed when it ends.
  void own_folder(const std::filesystem::path& folder);

  bool empty() const { return journal_.moves.empty() && journal_.own_folders.empty(); }
  const ChangePlaces& places() const { return places_; }

  // Run by the state store. apply writes the journal, naming `commit_file` and the new state's
  // digest, then makes the moves; a failure takes them back. commit_done ends the change once
  // `commit_file` is gone. drop takes everything back. Both remove the journal once they have
  // ended whole, and give whether they did.
  std::expected<void, std::string> apply(const std::filesystem::path& commit_file,
                                         std::optional<std::string> state_sha256);
  bool commit_done();
  bool drop();

 private:
  bool settle(bool committed);

  ChangePlaces places_;
  Journal journal_;
  bool journal_written_ = false;
  bool ended_ = false;
};

// The journal of a change that did not end (a failed settle, a killed process): finishes it when
// it committed and takes it back otherwise, under the state's locks, held by the caller. A
// journal that is not this program's is set aside unobeyed. Gives a text when the journal stays
// (a failure on the way) or was set aside; `ok` is false only when it stays.
struct LeftoverOutcome {
  bool ok = true;
  std::optional<std::string> text;
};
LeftoverOutcome settle_leftover_journal(const ChangePlaces& places);

}  // namespace tarnwick
