#include "commands/journal.hpp"

#include <nlohmann/json.hpp>

#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

bool entry_exists(const fs::path& path) {
  auto kind = platform::entry_kind(path);
  return !kind || *kind != platform::EntryKind::missing;
}

// ---- the checks of a journal read back ----

// An absolute path with no "." or ".." in it: it names what it seems to name.
bool is_plain_absolute(const fs::path& path) {
  if (!path.is_absolute() || path.has_filename() == false) return false;
  for (const fs::path& part : path.relative_path()) {
    if (part == "." || part == ".." || part.empty()) return false;
  }
  return true;
}

std::string name_of(const fs::path& path) { return path_to_utf8(path.filename()).value_or(""); }

bool is_final_name(const fs::path& path) { return check_entry_name(name_of(path)).has_value(); }

bool is_temporary_beside(const fs::path& path, const fs::path& target) {
  return path.parent_path() == target.parent_path() && is_mods_temporary(name_of(path));
}

// "Mods.original" or "Mods.original-<n>" in the game folder.
bool is_keep_folder(const fs::path& path, const fs::path& game) {
  if (path.parent_path() != game) return false;
  const std::string name = name_of(path);
  const std::string_view kept = file_names::kKeptModsFolderName;
  if (name == kept) return true;
  if (!name.starts_with(std::string(kept) + "-")) return false;
  const std::string_view number = std::string_view(name).substr(kept.size() + 1);
  return !number.empty() && number.size() <= 10 &&
         number.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
  auto [end, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end() && rest != path.end();
}

class JournalCheck {
 public:
  JournalCheck(const ChangePlaces& places, const Journal& journal)
      : places_(places), journal_(journal) {}

  // Why the journal is not one that a change of the program writes, or none.
  std::optional<std::string> refusal() const {
    if (!is_state_temporary(name_of(journal_.commit_file)) || !journal_.commit_file.is_absolute())
      return "its commit file";
    for (const fs::path& folder : journal_.own_folders) {
      if (!is_plain_absolute(folder) || !is_own_temporary(name_of(folder)) ||
          !is_place_for_own_folder(folder.parent_path())) {
        return "a folder of its own: " + path_to_utf8_lossy(folder);
      }
    }
    for (const fs::path& folder : journal_.made_folders) {
      if (!is_plain_absolute(folder) || !places_.game || !is_inside(folder, *places_.game)) {
        return "a folder it makes: " + path_to_utf8_lossy(folder);
      }
    }
    for (const Move& move : journal_.moves) {
      if (!move_is_ours(move)) return "a move of '" + path_to_utf8_lossy(move.target) + "'";
    }
    return std::nullopt;
  }

 private:
  fs::path profiles() const { return places_.app_dir / "profiles"; }
  std::optional<fs::path> game_mods() const {
    if (!places_.game) return std::nullopt;
    return game_mods_path(*places_.game);
  }
  // A profile's "Mods" folder: "profiles/<id>/Mods".
  bool is_profile_mods(const fs::path& dir) const {
    return dir.filename() == "Mods" && dir.parent_path().parent_path() == profiles() &&
           is_final_name(dir.parent_path());
  }
  bool is_place_for_own_folder(const fs::path& dir) const {
    return dir == profiles() || is_profile_mods(dir) || (places_.game && dir == *places_.game) ||
           (game_mods() && dir == *game_mods());
  }
  // The swap folder of the loader's files that `path` lies in, with `path`'s place inside it.
  bool is_in_loader_folder(const fs::path& path, std::string_view part,
                           const fs::path& relative) const {
    for (const fs::path& folder : journal_.own_folders) {
      if (folder.parent_path() == *places_.game && path == folder / part / relative) return true;
    }
    return false;
  }

  bool move_is_ours(const Move& m) const {
    if (!is_plain_absolute(m.target)) return false;
    if (m.staged && !is_plain_absolute(*m.staged)) return false;
    if (m.had_earlier && !is_plain_absolute(m.aside)) return false;
    if (m.keep_as && !is_plain_absolute(*m.keep_as)) return false;
    const fs::path dir = m.target.parent_path();
    auto beside = [&](const fs::path& p) { return is_temporary_beside(p, m.target); };
    const bool staged_beside = !m.staged || beside(*m.staged);
    const bool aside_beside = !m.had_earlier || beside(m.aside);
    // A profile's folder in "profiles", or an entry of a profile's "Mods".
    if ((dir == profiles() || is_profile_mods(dir)) && is_final_name(m.target)) {
      return staged_beside && aside_beside && !m.keep_as;
    }
    if (!places_.game) return false;
    const fs::path& game = *places_.game;
    // The game's "Mods" itself: the earlier one waits as "Mods.bak" and may be kept.
    if (m.target == *game_mods()) {
      const bool aside_ok =
          !m.had_earlier || m.aside == game_mods_backup_path(m.target) || beside(m.aside);
      return staged_beside && aside_ok && (!m.keep_as || is_keep_folder(*m.keep_as, game));
    }
    // An entry of the game's "Mods".
    if (dir == *game_mods() && staged_beside && aside_beside) {
      return is_final_name(m.target) && !m.keep_as;
    }
    // A loader file (some lie in the game's "Mods"): the new one and the earlier one in the
    // swap's folder, at the same place.
    if (!is_inside(m.target, game) || m.keep_as) return false;
    const fs::path relative = m.target.lexically_relative(game);
    return (!m.staged || is_in_loader_folder(*m.staged, "new", relative)) &&
           (!m.had_earlier || is_in_loader_folder(m.aside, "old", relative));
  }

  const ChangePlaces& places_;
  const Journal& journal_;
};

// ---- the moves ----

// Removes an entry set aside, under a name of the program's own first: a half-removed folder
// never stands under a name that means something. What cannot go now goes at a later start.
std::error_code discard(const fs::path& path) {
  if (!entry_exists(path)) return {};
  fs::path doomed = path;
  if (!is_mods_temporary(name_of(path))) {
    doomed = path.parent_path() / temporary_entry_name(file_names::kDiscardSuffix);
    if (auto e = platform::rename_entry(path, doomed)) return e;
  }
  platform::remove_own_tree(doomed);
  return {};
}

std::error_code first_error(std::error_code a, std::error_code b) { return a ? a : b; }

std::error_code undo_one(const Move& m) {
  std::error_code failed;
  const bool staged_waits = m.staged && entry_exists(*m.staged);
  if (m.had_earlier && entry_exists(m.aside)) {
    // The earlier entry was moved aside; the new one may have taken its place.
    if (m.staged && !staged_waits) failed = platform::remove_tree(m.target);
    if (!failed) failed = platform::rename_entry(m.aside, m.target);
  } else if (!m.had_earlier && m.staged && !staged_waits) {
    failed = platform::remove_tree(m.target);
  }
  if (staged_waits) failed = first_error(failed, platform::remove_tree(*m.staged));
  return failed;
}

std::error_code finish_one(const Move& m) {
  std::error_code failed;
  // A staged entry still waiting never took its place: it goes.
  if (m.staged && entry_exists(*m.staged)) failed = platform::remove_tree(*m.staged);
  if (!m.had_earlier || !entry_exists(m.aside)) return failed;
  if (m.keep_as) {
    // The mods the game had before any profile: kept, under a name that is free now.
    fs::path keep = *m.keep_as;
    if (entry_exists(keep)) keep = first_switch_keep_folder(m.target);
    return first_error(failed, platform::rename_entry(m.aside, keep));
  }
  return first_error(failed, discard(m.aside));
}

}  // namespace

std::expected<std::string, std::string> journal_text(const Journal& journal) {
  auto text = [](const fs::path& path) -> std::expected<nlohmann::json, std::string> {
    auto utf8 = path_to_utf8(path);
    if (!utf8) return std::unexpected(std::string(texts::kInvalidPathEncoding));
    return nlohmann::json(*utf8);
  };
  auto commit = text(journal.commit_file);
  if (!commit) return std::unexpected(commit.error());
  nlohmann::json out = {
      {"commit_file", *commit},
      {"state_sha256",
       journal.state_sha256 ? nlohmann::json(*journal.state_sha256) : nlohmann::json()}};
  nlohmann::json moves = nlohmann::json::array();
  for (const Move& m : journal.moves) {
    auto target = text(m.target);
    if (!target) return std::unexpected(target.error());
    nlohmann::json item = {{"target", *target}, {"had_earlier", m.had_earlier}};
    for (auto [key, path] : {std::pair{"staged", &m.staged}, std::pair{"keep_as", &m.keep_as}}) {
      if (!*path) continue;
      auto value = text(**path);
      if (!value) return std::unexpected(value.error());
      item[key] = *value;
    }
    if (m.had_earlier) {
      auto aside = text(m.aside);
      if (!aside) return std::unexpected(aside.error());
      item["aside"] = *aside;
    }
    moves.push_back(std::move(item));
  }
  out["moves"] = std::move(moves);
  for (auto [key, list] : {std::pair{"made_folders", &journal.made_folders},
                           std::pair{"own_folders", &journal.own_folders}}) {
    nlohmann::json folders = nlohmann::json::array();
    for (const fs::path& folder : *list) {
      auto value = text(folder);
      if (!value) return std::unexpected(value.error());
      folders.push_back(*value);
    }
    out[key] = std::move(folders);
  }
  return out.dump(2);
}

std::expected<Journal, std::string> parse_journal(std::string_view text,
                                                  const ChangePlaces& places) {
  Journal journal;
  try {
    const nlohmann::json json = nlohmann::json::parse(text);
    auto path = [](const nlohmann::json& value) {
      return path_from_utf8(value.get<std::string>());
    };
    journal.commit_file = path(json.at("commit_file"));
    if (!json.at("state_sha256").is_null())
      journal.state_sha256 = json.at("state_sha256").get<std::string>();
    for (const nlohmann::json& item : json.at("moves")) {
      Move m;
      m.target = path(item.at("target"));
      m.had_earlier = item.at("had_earlier").get<bool>();
      if (item.contains("staged")) m.staged = path(item.at("staged"));
      if (item.contains("keep_as")) m.keep_as = path(item.at("keep_as"));
      if (m.had_earlier) m.aside = path(item.at("aside"));
      journal.moves.push_back(std::move(m));
    }
    for (const nlohmann::json& folder : json.at("made_folders"))
      journal.made_folders.push_back(path(folder));
    for (const nlohmann::json& folder : json.at("own_folders"))
      journal.own_folders.push_back(path(folder));
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (auto refused = check_journal(journal, places)) {
    return std::unexpected(texts::journal_names_foreign_path(*refused));
  }
  return journal;
}

std::optional<std::string> check_journal(const Journal& journal, const ChangePlaces& places) {
  return JournalCheck(places, journal).refusal();
}

std::expected<bool, std::error_code> journal_committed(const Journal& journal,
                                                       const fs::path& app_dir) {
  auto commit_kind = platform::entry_kind(journal.commit_file);
  if (!commit_kind) return std::unexpected(commit_kind.error());
  if (*commit_kind != platform::EntryKind::missing) return false;
  if (!journal.state_sha256) return true;
  // The commit file is gone: the change committed only when "state.json" is the state it wrote.
  auto opened = open_regular_file(app_dir / file_names::kStateFileName);
  if (!opened) {
    if (opened.error() == std::errc::no_such_file_or_directory) return false;
    return std::unexpected(opened.error());
  }
  auto hash = hash_file(app_dir / file_names::kStateFileName);
  if (!hash) return std::unexpected(std::make_error_code(std::errc::io_error));
  return *hash == *journal.state_sha256;
}

std::error_code settle_moves(const Journal& journal, bool committed) {
  std::error_code failed;
  for (std::size_t i = journal.moves.size(); i-- > 0;) {
    const Move& m = journal.moves[i];
    failed = first_error(failed, committed ? finish_one(m) : undo_one(m));
  }
  if (failed) return failed;
  if (!committed) {
    // Deepest first; a folder that holds something now is not the change's alone.
    for (std::size_t i = journal.made_folders.size(); i-- > 0;) {
      platform::remove_entry(journal.made_folders[i]);
    }
  }
  for (const fs::path& folder : journal.own_folders) {
    if (auto e = discard(folder)) return e;
  }
  return {};
}

}  // namespace tarnwick
