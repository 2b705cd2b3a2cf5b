// Replacing the game's "Mods" folder with a copy of a profile's, so that nothing of the user's
// is lost whatever stops it. Before the earlier folder is moved aside as "Mods.bak", a record of
// the switch ("switch.json" in the program folder) reaches the disk; only a "Mods.bak" that such
// a record names is ever put back or removed. A switch killed before its state was written is
// taken back at the next start (or the next switch); one killed after it is completed.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/records.hpp"

namespace tarnwick {

class StateStore;

class GameModsSwitch {
 public:
  // Under the state's locks, with the state as it is stored. Sets "Mods.bak" aside and copies
  // `source` as the game's "Mods". `from` is the profile active before the switch, `to` the
  // one switched to. A failure puts everything back and changes nothing.
  static std::expected<GameModsSwitch, std::string> start(const std::filesystem::path& app_dir,
                                                          const std::filesystem::path& source,
                                                          const std::filesystem::path& game_mods,
                                                          const std::optional<std::string>& from,
                                                          const std::string& to);

  // The state was not written: the earlier "Mods" takes its place again.
  void undo();
  // The state names the new profile: the earlier "Mods" is removed, or, when no profile was
  // active before, kept as a folder of its own beside it (first_switch_keep_folder).
  void finish();

  // What the record in the program folder holds.
  struct Record {
    std::filesystem::path game_mods;
    std::optional<std::string> from;
    std::string to;
  };
  GameModsSwitch(std::filesystem::path app_dir, Record record)
      : app_dir_(std::move(app_dir)), record_(std::move(record)) {}

  // undo and finish, with their failures; the record stays when they fail.
  std::expected<void, std::string> put_back();
  std::expected<void, std::string> set_aside();

 private:
  std::filesystem::path app_dir_;
  Record record_;
  bool moved_ = true;  // false when the profile had no folder and nothing was moved
};

// Under the state's locks, with the state as it is stored: ends a switch that a process left
// recorded when it was killed. When the state names the profile it switched to, the switch is
// finished; otherwise the earlier "Mods" is put back. Nothing recorded is nothing to do.
std::expected<void, std::string> complete_interrupted_switch(const std::filesystem::path& app_dir,
                                                             const AppState& state);

// At start: complete_interrupted_switch under the state's locks, when a switch is recorded.
// Takes no lock and creates nothing otherwise. Failures are passed over (the next switch
// tries again and reports them).
void repair_interrupted_switch(StateStore& store);

// Where the first switch keeps the mods that the game had before any profile was applied:
// "Mods.original" in the game folder, or "Mods.original-2", "-3", … when that is taken.
std::filesystem::path first_switch_keep_folder(const std::filesystem::path& game_mods);

}  // namespace tarnwick
