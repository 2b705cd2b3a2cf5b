/*
 * Carries out one Change. The planning methods only append Move records and folder paths to the
 * journal, and apply does all the disk work. It records whether something already lies at each
 * target, writes the journal to the app folder, makes the planned folders, then moves each earlier
 * entry aside and each staged entry into place. settle hands the journal to settle_moves and
 * removes the journal file only when that succeeded; it is reached from commit_done, drop, the
 * destructor or a failed apply. settle_leftover_journal does the same for a journal left on disk
 * by an earlier run.
 */
#include "commands/change.hpp"

#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

fs::path journal_path(const fs::path& app_dir) { return app_dir / file_names::kJournalFileName; }

// A fresh temporary name in the target's own folder, so the aside rename stays within that folder.
fs::path aside_beside(const fs::path& target) {
  return target.parent_path() / temporary_entry_name(file_names::kDiscardSuffix);
}

}  // namespace

// Any settle sets ended_, so a change that was committed or dropped is not taken back a second
// time here.
Change::~Change() {
  if (!ended_) drop();
}

// had_earlier starts false and is filled in by apply from what is on disk when the moves run.
void Change::put(const fs::path& staged, const fs::path& target) {
  journal_.moves.push_back(Move{staged, target, aside_beside(target), false, std::nullopt});
}

// With no staged entry, apply only moves the target aside; settling then decides whether the aside
// goes or comes back.
void Change::take_away(const fs::path& target) {
  journal_.moves.push_back(Move{std::nullopt, target, aside_beside(target), false, std::nullopt});
}

// The aside is the fixed Mods backup path rather than a temporary name, which lets apply give a
// failed move there its own text.
void Change::swap_game_mods(const fs::path& staged, const fs::path& game_mods,
                            std::optional<fs::path> keep_earlier_as) {
  journal_.moves.push_back(
      Move{staged, game_mods, game_mods_backup_path(game_mods), false, std::move(keep_earlier_as)});
}

void Change::swap_loader_file(const fs::path& staged, const fs::path& target,
                              const fs::path& aside) {
  journal_.moves.push_back(Move{staged, target, aside, false, std::nullopt});
}

void Change::make_folder(const fs::path& folder) { journal_.made_folders.push_back(folder); }

void Change::own_folder(const fs::path& folder) { journal_.own_folders.push_back(folder); }

std::expected<void, std::string> Change::apply(const fs::path& commit_file,
                                               std::optional<std::string> state_sha256) {
  // With nothing planned, no journal is written and nothing on disk is touched.
  if (empty()) return {};
  for (Move& m : journal_.moves) {
    auto kind = platform::entry_kind(m.target);
    if (!kind) return std::unexpected(io_error_to_string(kind.error()));
    // Anything but missing counts as earlier, links and special files included, so it is moved
    // aside rather than written through.
    m.had_earlier = *kind != platform::EntryKind::missing;
  }
  journal_.commit_file = commit_file;
  journal_.state_sha256 = std::move(state_sha256);
  auto text = journal_text(journal_);
  if (!text) return std::unexpected(std::move(text.error()));
  // On the disk before anything moves.
  if (auto written = write_record_file(places_.app_dir, file_names::kJournalFileName, *text);
      !written) {
    return written;
  }
  // From here on, settle also has to remove the journal file.
  journal_written_ = true;
  // Each later failure takes back the moves made so far. settle's result is dropped, so a journal
  // that could not be settled stays on disk for settle_leftover_journal.
  auto failed = [&](std::string error) -> std::expected<void, std::string> {
    (void)settle(false);
    return std::unexpected(std::move(error));
  };
  for (const fs::path& folder : journal_.made_folders) {
    if (auto e = platform::create_dirs(folder)) return failed(io_error_to_string(e));
  }
  for (const Move& m : journal_.moves) {
    if (m.had_earlier) {
      std::error_code e;
      // An aside outside the target's folder may need its folder made first; if that fails, e is
      // set and the rename is skipped.
      if (m.aside.parent_path() != m.target.parent_path()) {
        e = platform::create_dirs(m.aside.parent_path());
      }
      if (!e) e = platform::rename_entry(m.target, m.aside);
      if (e && m.aside == game_mods_backup_path(m.target)) {
        return failed(texts::game_mods_backup_failed(
            path_to_utf8_lossy(m.target), path_to_utf8_lossy(m.aside), io_error_to_string(e)));
      }
      if (e) return failed(io_error_to_string(e));
    }
    // A take_away has no staged entry, so its target only moves aside.
    if (m.staged) {
      if (auto e = platform::rename_entry(*m.staged, m.target)) {
        return failed(io_error_to_string(e));
      }
    }
  }
  return {};
}

bool Change::settle(bool committed) {
  // ended_ is set even when settling fails, so the destructor does not retry; drop still can,
  // because journal_written_ stays true.
  ended_ = true;
  // If the moves could not all be settled, the journal stays so that a later run can finish them.
  if (settle_moves(journal_, committed)) return false;
  if (!journal_written_) return true;
  if (remove_record_file(places_.app_dir, file_names::kJournalFileName)) return false;
  journal_written_ = false;
  return true;
}

bool Change::commit_done() { return settle(true); }

bool Change::drop() {
  // Only a change that ended with its journal removed is done; one whose journal still stands is
  // settled again.
  if (ended_ && !journal_written_) return true;
  return settle(false);
}

LeftoverOutcome settle_leftover_journal(const ChangePlaces& places) {
  const fs::path journal = journal_path(places.app_dir);
  auto kind = platform::entry_kind(journal);
  if (kind && *kind == platform::EntryKind::missing) return {};
  const std::string name = path_to_utf8_lossy(journal);
  auto stays = [&](const std::error_code& error) {
    return LeftoverOutcome{false, texts::journal_unfinished(name, io_error_to_string(error))};
  };
  if (!kind) return stays(kind.error());
  auto set_aside = [&](const std::string& why) {
    const fs::path kept =
        places.app_dir / kept_record_name(places.app_dir, file_names::kJournalFileName);
    if (auto e = platform::rename_entry(journal, kept)) return stays(e);
    platform::sync_dir(places.app_dir);
    return LeftoverOutcome{true, texts::journal_set_aside(name, path_to_utf8_lossy(kept), why)};
  };
  // Transient read errors (I/O, permission, too many open files) leave the journal for a later
  // try. Any other unreadable file, or one that does not parse, is renamed to a kept name and
  // never drives moves.
  auto text = read_text_file(journal);
  if (!text) {
    if (text.error() == std::errc::io_error || text.error() == std::errc::permission_denied ||
        text.error() == std::errc::too_many_files_open) {
      return stays(text.error());
    }
    return set_aside(file_error_text(journal, text.error()));
  }
  auto parsed = parse_journal(*text, places);
  if (!parsed) return set_aside(parsed.error());
  // Whether the change committed is judged from the disk. The moves are finished or taken back,
  // and only then is the journal removed.
  auto committed = journal_committed(*parsed, places.app_dir);
  if (!committed) return stays(committed.error());
  if (auto e = settle_moves(*parsed, *committed)) return stays(e);
  if (auto e = remove_record_file(places.app_dir, file_names::kJournalFileName)) return stays(e);
  return {};
}

}  // namespace tarnwick
