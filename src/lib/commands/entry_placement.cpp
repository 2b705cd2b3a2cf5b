/*
 * Places staged entries over their targets as one set that survives a crash. Placements collects
 * put and take_away requests. apply then writes a JSON journal of each target, aside, staged path
 * and whether an earlier entry existed, and makes two renames per placement. undo takes the
 * applied placements back in reverse order, and finish removes what was set aside; both then
 * remove the journal. settle_interrupted_placements reads a journal left by an earlier run and
 * finishes or undoes every placement, depending on whether the pending state's temporary file
 * still exists. merge_earlier and stage_copy prepare staged entries before they are placed.
 */
#include "commands/entry_placement.hpp"

#include <nlohmann/json.hpp>

#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/state_store.hpp"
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
    // An earlier folder where the new side holds a file, link or special file fails rather than
    // losing either one.
    if (entry.is_real_dir) return std::make_error_code(std::errc::is_a_directory);
    if (new_is_dir) return std::make_error_code(std::errc::not_a_directory);
    // A file present on both sides keeps the new one untouched.
    return {};
  });
}

// An error reading the kind counts as existing, so undo and settle never take an entry for gone
// when they cannot tell.
bool entry_exists(const fs::path& path) {
  auto kind = platform::entry_kind(path);
  return !kind || *kind != platform::EntryKind::missing;
}

// Takes one placement back from wherever its two renames stopped.
void undo_one(const Placement& p) {
  // staged_waits tells whether the second rename ran. For example, if the earlier entry was moved
  // aside but the staged rename failed, the aside exists and the staged entry waits: the aside is
  // renamed back and the staged entry removed.
  const bool staged_waits = p.staged && entry_exists(*p.staged);
  if (p.had_earlier && entry_exists(p.aside)) {
    // The earlier entry was moved aside; the new one may have taken its place.
    if (p.staged && !staged_waits) platform::remove_tree(p.target);
    platform::rename_entry(p.aside, p.target);
  } else if (!p.had_earlier && p.staged && !staged_waits) {
    platform::remove_tree(p.target);
  }
  if (staged_waits) platform::remove_tree(*p.staged);
}

void finish_one(const Placement& p) {
  // A link set aside goes itself: remove_own_tree never follows one. What is set aside is the
  // program's own to remove, read-only marks and all.
  if (p.had_earlier) platform::remove_own_tree(p.aside);
}

fs::path journal_path(const fs::path& app_dir) { return app_dir / file_names::kPlacementJournalFileName; }

void remove_journal(const fs::path& app_dir) {
  remove_record_file(app_dir, file_names::kPlacementJournalFileName);
}

std::expected<std::string, std::string> utf8_of(const fs::path& path) {
  auto text = path_to_utf8(path);
  if (!text) return std::unexpected(std::string(texts::kInvalidPathEncoding));
  return std::move(*text);
}

// Paths are stored as UTF-8 so path_from_utf8 can read them back; any path without a UTF-8 form
// fails the whole journal before anything moves.
std::expected<std::string, std::string> journal_text(const fs::path& state_temp,
                                                     const std::vector<Placement>& placements) {
  nlohmann::json list = nlohmann::json::array();
  for (const Placement& p : placements) {
    auto target = utf8_of(p.target);
    auto aside = utf8_of(p.aside);
    if (!target || !aside) return std::unexpected(std::string(texts::kInvalidPathEncoding));
    nlohmann::json item = {{"target", *target}, {"aside", *aside}, {"had_earlier", p.had_earlier}};
    if (p.staged) {
      auto staged = utf8_of(*p.staged);
      if (!staged) return std::unexpected(std::move(staged.error()));
      item["staged"] = *staged;
    }
    list.push_back(std::move(item));
  }
  auto temp = utf8_of(state_temp);
  if (!temp) return std::unexpected(std::move(temp.error()));
  // state_temporary lets a later run tell whether the state was committed.
  return nlohmann::json{{"state_temporary", *temp}, {"placements", std::move(list)}}.dump(2);
}

}  // namespace

// Only a real folder at target is merged. A missing target, a file or a link leaves staged as it
// is, and a staged non-folder against an earlier folder fails.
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

// The suffix tells a folder copy from a file copy. A failed copy removes what was partly made, and
// on success the staged path is returned for put.
std::expected<fs::path, std::error_code> stage_copy(const fs::path& source, const fs::path& dir) {
  auto kind = platform::entry_kind(source);
  if (!kind) return std::unexpected(kind.error());
  const bool is_dir = *kind == platform::EntryKind::real_dir;
  const fs::path staged =
      dir / temporary_entry_name(is_dir ? file_names::kUnpackSuffix : file_names::kDownloadPartSuffix);
  if (auto e = is_dir ? copy_dir_recursive(source, staged) : platform::copy_file(source, staged)) {
    platform::remove_tree(staged);
    return std::unexpected(e);
  }
  return staged;
}

void Placements::put(const fs::path& staged, const fs::path& target) {
  // aside and had_earlier are filled in by apply.
  planned_.push_back(Placement{staged, target, {}, false});
}

void Placements::take_away(const fs::path& target) {
  planned_.push_back(Placement{std::nullopt, target, {}, false});
}

std::expected<void, std::string> Placements::apply(const fs::path& app_dir,
                                                   const PendingState& pending) {
  if (planned_.empty()) return {};
  for (Placement& p : planned_) {
    auto kind = platform::entry_kind(p.target);
    if (!kind) return std::unexpected(io_error_to_string(kind.error()));
    p.had_earlier = *kind != platform::EntryKind::missing;
    // Each aside gets its own temporary name in its target's folder.
    p.aside = p.target.parent_path() / temporary_entry_name(file_names::kDiscardSuffix);
  }
  auto text = journal_text(pending.temporary_path(), planned_);
  if (!text) return std::unexpected(std::move(text.error()));
  // On the disk before anything moves.
  if (auto written = write_record_file(app_dir, file_names::kPlacementJournalFileName, *text);
      !written) {
    return written;
  }
  // Set only once the journal is on disk, so undo and finish remove a journal only when one was
  // written.
  journal_dir_ = app_dir;
  for (const Placement& p : planned_) {
    if (p.had_earlier) {
      // A failed first rename leaves this placement uncounted, so undo treats it like the
      // unapplied ones and only removes its staged entry.
      if (auto e = platform::rename_entry(p.target, p.aside)) {
        undo();
        return std::unexpected(io_error_to_string(e));
      }
    }
    ++applied_;  // from here on undo_one knows where this one stopped
    if (p.staged) {
      if (auto e = platform::rename_entry(*p.staged, p.target)) {
        undo();
        return std::unexpected(io_error_to_string(e));
      }
    }
  }
  return {};
}

void Placements::undo() {
  // Undone last to first. With three planned and applied_ at 2, placements 1 then 0 are undone,
  // and placement 2 only loses its staged entry.
  for (std::size_t i = applied_; i-- > 0;) undo_one(planned_[i]);
  for (std::size_t i = applied_; i < planned_.size(); ++i) {
    if (planned_[i].staged) platform::remove_tree(*planned_[i].staged);
  }
  applied_ = 0;
  if (journal_dir_) remove_journal(*journal_dir_);
  journal_dir_.reset();
}

void Placements::finish() {
  // Only applied placements can have an aside to remove.
  for (std::size_t i = 0; i < applied_; ++i) finish_one(planned_[i]);
  applied_ = 0;
  if (journal_dir_) remove_journal(*journal_dir_);
  journal_dir_.reset();
}

void settle_interrupted_placements(StateStore& store) {
  const fs::path journal = journal_path(store.app_dir());
  // With no journal nothing was interrupted, and the lock is taken only when a journal exists.
  if (!entry_exists(journal)) return;
  auto lock = store.lock();
  // Without the lock or a readable journal, the journal stays for a later run.
  if (!lock) return;
  auto text = read_text_file(journal);
  if (!text) return;
  std::vector<Placement> placements;
  bool committed = false;
  try {
    const nlohmann::json json = nlohmann::json::parse(*text);
    // The state's temporary file is renamed over "state.json" when the state is committed.
    committed = !entry_exists(path_from_utf8(json.at("state_temporary").get<std::string>()));
    for (const nlohmann::json& item : json.at("placements")) {
      Placement p;
      if (item.contains("staged")) p.staged = path_from_utf8(item.at("staged").get<std::string>());
      p.target = path_from_utf8(item.at("target").get<std::string>());
      p.aside = path_from_utf8(item.at("aside").get<std::string>());
      p.had_earlier = item.at("had_earlier").get<bool>();
      placements.push_back(std::move(p));
    }
  } catch (const nlohmann::json::exception&) {
    // Not the program's journal as it writes it: nothing in it is taken for a move of its own.
    return;
  }
  // Settled last to first, as undo does: a committed state keeps each new entry and drops the
  // asides, and an uncommitted one restores them.
  for (std::size_t i = placements.size(); i-- > 0;) {
    committed ? finish_one(placements[i]) : undo_one(placements[i]);
  }
  remove_journal(store.app_dir());
}

}  // namespace tarnwick
