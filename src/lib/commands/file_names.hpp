// Names of the files and folders that the command bodies make, look for or set aside.
#pragma once

#include <string_view>

namespace tarnwick::file_names {

// The program folder and what it holds.
inline constexpr std::string_view kProgramFolderName = "Fernhollow";
inline constexpr std::string_view kStateFileName = "state.json";
// Locked by every change of the state, so that two processes of the program take turns.
inline constexpr std::string_view kStateLockFileName = "state.lock";
// The journal of a change of the disk, while its moves are under way.
inline constexpr std::string_view kJournalFileName = "journal.json";
// A damaged record is kept under its name and this ending (and "-2", "-3", … when taken).
inline constexpr std::string_view kDamagedRecordSuffix = ".damaged";
// The records that the previous version of the program left for the same purpose: a journal
// of placements, the record of a switch, and (in the game folder) a loader install's folder.
inline constexpr std::string_view kPlacementJournalFileName = "placements.json";
inline constexpr std::string_view kSwitchRecordFileName = "switch.json";

// Temporary entries beside their targets: ".tarnwick-<pid>-<n>" and a suffix saying what for.
inline constexpr std::string_view kTemporaryPrefix = ".tarnwick-";
inline constexpr std::string_view kDownloadPartSuffix = ".part";
inline constexpr std::string_view kUnpackSuffix = ".unpack";
inline constexpr std::string_view kTemporaryFileSuffix = ".tmp";
// A folder of the game set aside for removal: the game's old "Mods" once a switch is complete.
inline constexpr std::string_view kDiscardSuffix = ".discard";
// The folder of a loader install under way, as the previous version named it.
inline constexpr std::string_view kLoaderSwapSuffix = ".loader";

// The game's folder.
inline constexpr std::string_view kGameModsFolderName = "Mods";
// The game's "Mods" folder waits under this extension ("Mods.bak") while a profile is applied.
inline constexpr std::string_view kGameModsBackupExtension = "bak";
// The game's "Mods" as it was before the first profile was applied, kept beside it.
inline constexpr std::string_view kKeptModsFolderName = "Mods.original";

// The mod loader.
inline constexpr std::string_view kSmapiExe = "StardewModdingAPI.exe";
inline constexpr std::string_view kSmapiDeps = "StardewModdingAPI.deps.json";
inline constexpr std::string_view kGameDeps = "Stardew Valley.deps.json";
inline constexpr std::string_view kSmapiLibraryPrefix = "StardewModdingAPI/";
inline constexpr std::string_view kSmapiPayload = "internal/windows/install.dat";

}  // namespace tarnwick::file_names
