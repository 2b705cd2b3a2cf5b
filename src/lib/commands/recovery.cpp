#include "commands/recovery.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "commands/change.hpp"
#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/game_mods_switch.hpp"
#include "commands/io_error.hpp"
#include "commands/journal.hpp"
#include "commands/loader_swap.hpp"
#include "commands/paths.hpp"
#include "commands/state_store.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

void tell(const std::string& text) { std::fprintf(stderr, "tarnwick: %s\n", text.c_str()); }

bool entry_exists(const fs::path& path) {
  auto kind = platform::entry_kind(path);
  return !kind || *kind != platform::EntryKind::missing;
}

fs::path path_at(const nlohmann::json& json, const char* key) {
  return path_from_utf8(json.at(key).get<std::string>());
}

// A journal of the previous version read as one of this version's, with its own commit rule.
struct LegacyRecord {
  Journal journal;
  bool committed = false;
};

// "placements.json": the moves of a change of the state, committed once the state's temporary
// file that it names is gone.
std::expected<LegacyRecord, std::string> read_placements(std::string_view text) {
  LegacyRecord record;
  try {
    const nlohmann::json json = nlohmann::json::parse(text);
    record.journal.commit_file = path_at(json, "state_temporary");
    for (const nlohmann::json& item : json.at("placements")) {
      Move m;
      if (item.contains("staged")) m.staged = path_at(item, "staged");
      m.target = path_at(item, "target");
      m.aside = path_at(item, "aside");
      m.had_earlier = item.at("had_earlier").get<bool>();
      record.journal.moves.push_back(std::move(m));
    }
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  record.committed = !entry_exists(record.journal.commit_file);
  return record;
}

// "switch.json": the game's "Mods" set aside as "Mods.bak" while the profile's copy was made in
// its place; committed when the state names the profile switched to (and it differs from the
// earlier one).
std::expected<LegacyRecord, std::string> read_switch(std::string_view text, const AppState& state) {
  LegacyRecord record;
  std::optional<std::string> from;
  std::string to;
  Move m;
  try {
    const nlohmann::json json = nlohmann::json::parse(text);
    m.target = path_at(json, "game_mods");
    if (!json.at("from").is_null()) from = json.at("from").get<std::string>();
    to = json.at("to").get<std::string>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  m.aside = game_mods_backup_path(m.target);
  m.had_earlier = true;
  // The copy was made in the place of "Mods" itself: a staged name that is never there says so.
  m.staged = m.target.parent_path() / temporary_entry_name(file_names::kUnpackSuffix);
  if (!from && holds_entries(m.aside)) m.keep_as = first_switch_keep_folder(m.target);
  record.journal.commit_file = m.target.parent_path() / state_temporary_name();
  record.journal.moves.push_back(std::move(m));
  record.committed = state.active_profile_id == to && from != to;
  return record;
}

// Settles one record file of the previous version in the program folder; false when it stays.
template <class Read>
bool settle_legacy_file(const ChangePlaces& places, std::string_view name, Read read) {
  const fs::path file = places.app_dir / name;
  if (!entry_exists(file)) return true;
  const std::string shown = path_to_utf8_lossy(file);
  auto set_aside = [&](const std::string& why) {
    const fs::path kept = places.app_dir / kept_record_name(places.app_dir, name);
    if (auto e = platform::rename_entry(file, kept)) {
      tell(texts::journal_unfinished(shown, io_error_to_string(e)));
      return false;
    }
    tell(texts::journal_set_aside(shown, path_to_utf8_lossy(kept), why));
    return true;
  };
  auto text = read_text_file(file);
  if (!text) return set_aside(file_error_text(file, text.error()));
  auto record = read(*text);
  if (!record) return set_aside(record.error());
  if (auto refused = check_journal(record->journal, places)) {
    return set_aside(texts::journal_names_foreign_path(*refused));
  }
  if (auto e = settle_moves(record->journal, record->committed)) {
    tell(texts::journal_unfinished(shown, io_error_to_string(e)));
    return false;
  }
  return !remove_record_file(places.app_dir, name);
}

// A loader install of the previous version that did not end: the folder
// ".tarnwick-<pid>-<n>.loader" in the game folder holds the new files ("new"), the earlier ones
// moved aside ("old") and the list of what the install added ("added", each path ended by a NUL,
// folders ending in "/"). It never committed: the earlier loader goes back.
std::expected<Journal, std::string> read_loader_folder(const fs::path& folder,
                                                       const fs::path& game) {
  Journal journal;
  journal.commit_file = game / state_temporary_name();
  journal.own_folders.push_back(folder);
  const fs::path old_files = folder / kLoaderOldFolder;
  const fs::path new_files = folder / kLoaderNewFolder;
  if (entry_exists(old_files)) {
    auto moved_aside = files_under(old_files);
    if (!moved_aside) return std::unexpected(io_error_to_string(moved_aside.error()));
    for (const fs::path& relative : *moved_aside) {
      journal.moves.push_back(
          Move{new_files / relative, game / relative, old_files / relative, true, std::nullopt});
    }
  }
  if (auto list = read_text_file(folder / "added")) {
    for (std::string_view rest = *list; !rest.empty();) {
      const std::size_t end = rest.find('\0');
      const std::string_view entry = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (entry.empty()) continue;
      const fs::path relative =
          path_from_utf8(entry.ends_with('/') ? entry.substr(0, entry.size() - 1) : entry);
      if (entry.ends_with('/')) {
        journal.made_folders.push_back(game / relative);
      } else {
        journal.moves.push_back(
            Move{new_files / relative, game / relative, {}, false, std::nullopt});
      }
    }
  } else if (list.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(io_error_to_string(list.error()));
  }
  return journal;
}

bool settle_legacy_loader_folders(const ChangePlaces& places) {
  if (!places.game) return true;
  bool settled = true;
  std::vector<fs::path> folders;
  platform::list_dir(*places.game, [&](const platform::DirEntry& entry) {
    const auto name = path_to_utf8(entry.path.filename());
    if (entry.is_real_dir && name &&
        is_temporary_of_ended_process(*name, file_names::kLoaderSwapSuffix)) {
      folders.push_back(entry.path);
    }
    return std::error_code();
  });
  for (const fs::path& folder : folders) {
    auto journal = read_loader_folder(folder, *places.game);
    if (!journal) {
      tell(texts::journal_unfinished(path_to_utf8_lossy(folder), journal.error()));
      settled = false;
      continue;
    }
    if (check_journal(*journal, places)) continue;  // not a folder of ours as we make them
    if (auto e = settle_moves(*journal, false)) {
      tell(texts::journal_unfinished(path_to_utf8_lossy(folder), io_error_to_string(e)));
      settled = false;
    }
  }
  return settled;
}

}  // namespace

namespace {

// Whether any record of a change that did not end is there; the start then takes the locks.
bool anything_recorded(const ChangePlaces& places) {
  for (std::string_view name : {file_names::kJournalFileName, file_names::kPlacementJournalFileName,
                                file_names::kSwitchRecordFileName}) {
    if (entry_exists(places.app_dir / name)) return true;
  }
  if (!places.game) return false;
  bool loader = false;
  platform::list_dir(*places.game, [&](const platform::DirEntry& entry) {
    const auto name = path_to_utf8(entry.path.filename());
    loader =
        loader || (name && is_temporary_of_ended_process(*name, file_names::kLoaderSwapSuffix));
    return std::error_code();
  });
  return loader;
}

}  // namespace

void recover_at_start(StateStore& store) {
  // Nothing recorded: nothing to settle, and the start creates nothing.
  if (!anything_recorded(store.places())) {
    remove_stale_temporaries(store.app_dir());
    return;
  }
  auto held = store.lock();
  if (!held) {
    tell(held.error());
    return;
  }
  const ChangePlaces places = store.places();
  bool settled = settle_legacy_file(places, file_names::kPlacementJournalFileName, read_placements);
  settled &=
      settle_legacy_file(places, file_names::kSwitchRecordFileName, [&](std::string_view text) {
        // An unreadable state cannot say that the switch was written: the earlier mods come back.
        const AppState state = load_state(places.app_dir).value_or(default_app_state());
        return read_switch(text, state);
      });
  settled &= settle_legacy_loader_folders(places);
  LeftoverOutcome leftover = settle_leftover_journal(places);
  if (leftover.text) tell(*leftover.text);
  // While a record stays, the entries and the commit file that it names stay with it.
  if (settled && leftover.ok) remove_stale_temporaries(places.app_dir);
}

}  // namespace tarnwick
