// Mods in a profile, end to end through tarnwick-bridge: install, register, remove, presence.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "commands/files.hpp"
#include "commands/state_store.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kActive = "0f8c2a9e-4b1d-4c3e-9a6f-1d2e3f4a5b6c";
const std::string kOther = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";

ModRef to_mod_ref(const json& value) { return *mod_ref_from_json_value(value); }

// Two profiles; the first is active unless told otherwise.
void write_state(const TempHome& home, std::vector<ModRef> active_mods = {},
                 std::vector<ModRef> other_mods = {}, bool first_active = true) {
  AppState state = default_app_state();
  if (first_active) state.active_profile_id = kActive;
  state.profiles = {Profile{kActive, "Main", std::move(active_mods)},
                    Profile{kOther, "Other", std::move(other_mods)}};
  ASSERT_TRUE(save_state(home.app_dir(), state));
}

fs::path mods_dir(const TempHome& home, const std::string& id) {
  return home.app_dir() / "profiles" / id / "Mods";
}

json install(Bridge& bridge, const std::string& id, const std::string& file_name,
             const std::string& bytes, const json& ref) {
  return bridge.call("install_mod_to_profile", {{"profileId", id},
                                                {"fileName", file_name},
                                                {"modBytes", byte_list(bytes)},
                                                {"modRef", ref}});
}

// The state an answer carries, checked against "state.json".
AppState answered_state(const TempHome& home, const json& answer) {
  auto state = app_state_from_json_value(answer.at("ok"));
  EXPECT_TRUE(state) << answer.dump();
  if (!state) return {};
  EXPECT_EQ(read_file(home.state_file()), app_state_to_json_pretty(*state));
  return *state;
}

std::string sha256_of(const TempHome& home, const std::string& content) {
  write_file(home.root() / "hash-input", content);
  return *hash_file(home.root() / "hash-input");
}

// The game's Mods folder already holds an earlier unpacked copy: its "a.txt" gets replaced and
// "keep.txt", which the archive lacks, stays, so the mirror into the game merges rather than
// replaces.
TEST(Mods, InstallArchiveUnpacksListsAndMergesIntoTheGame) {
  TempHome home;
  write_state(home);
  write_tree(home.game_dir() / "Mods",
             {{"Mod.ZIP_extracted/a.txt", "old"}, {"Mod.ZIP_extracted/keep.txt", "keep"}});
  Bridge bridge;
  const json answer =
      install(bridge, kActive, "Mod.ZIP", make_zip({{"a.txt", "new"}, {"sub/b.txt", "b"}}),
              mod_ref("h1", "Mod.ZIP"));
  // The ref names the archive, "Mod.ZIP", but the listed entry names the folder it unpacked into,
  // with "_extracted" appended.
  const AppState state = answered_state(home, answer);
  ASSERT_EQ(state.profiles.at(0).mods,
            std::vector<ModRef>{to_mod_ref(mod_ref("h1", "Mod.ZIP_extracted"))});

  const Tree unpacked{{"Mod.ZIP_extracted", "<dir>"},
                      {"Mod.ZIP_extracted/a.txt", "new"},
                      {"Mod.ZIP_extracted/sub", "<dir>"},
                      {"Mod.ZIP_extracted/sub/b.txt", "b"}};
  // The profile's copy holds only the archive's entries; "keep.txt" exists only in the game.
  EXPECT_EQ(snapshot(mods_dir(home, kActive)), unpacked);
  Tree merged = unpacked;
  merged["Mod.ZIP_extracted/keep.txt"] = "keep";
  EXPECT_EQ(snapshot(home.game_dir() / "Mods"), merged);
  // The listed name and hash still report absent, because the entry is a folder and "h1" is not
  // the digest of any file's bytes.
  EXPECT_EQ(bridge.call("is_mod_file_present", {{"profileId", kActive},
                                                {"fileName", "Mod.ZIP_extracted"},
                                                {"expectedHash", "h1"}})["ok"],
            false);
}

TEST(Mods, InstallFileWritesItsBytesAndListsEachHashOnce) {
  TempHome home;
  // The active profile is left as default_app_state has it, so the installs below target a profile
  // by id that is not active, and the game folder stays empty.
  write_state(home, {}, {}, /*first_active=*/false);
  // A compact "state.json" shows whether the command wrote it back.
  write_file(home.state_file(), app_state_to_json_response(*load_state(home.app_dir())));
  fs::create_directories(home.game_dir());
  Bridge bridge;

  // The first install of hash "h1"; the compact rewrite after it lets the next answered_state
  // prove the second install saved the state again.
  install(bridge, kActive, "tool.dll", "v1", mod_ref("h1", "tool.dll"));
  write_file(home.state_file(), app_state_to_json_response(*load_state(home.app_dir())));
  // The same hash again: the file is replaced, the listed entry kept as it was.
  AppState state = answered_state(
      home, install(bridge, kActive, "tool.dll", "v2", mod_ref("h1", "renamed.dll")));
  // A ModRef whose file_name differs from fileName is listed with its own.
  state =
      answered_state(home, install(bridge, kActive, "extra.dll", "x", mod_ref("h2", "listed.dll")));
  // "h1" keeps its first listing, "tool.dll", although the second ref said "renamed.dll"; "h2" is
  // listed as "listed.dll" while its bytes sit in "extra.dll".
  EXPECT_EQ(state.profiles.at(0).mods,
            (std::vector<ModRef>{to_mod_ref(mod_ref("h1", "tool.dll")),
                                 to_mod_ref(mod_ref("h2", "listed.dll"))}));
  EXPECT_EQ(snapshot(mods_dir(home, kActive)), (Tree{{"tool.dll", "v2"}, {"extra.dll", "x"}}));
  EXPECT_EQ(snapshot(home.game_dir()), Tree{});

  // The digest of "v2", which is what "tool.dll" holds after the second install.
  const std::string digest = sha256_of(home, "v2");
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fs::create_directories(mods_dir(home, kActive) / "folder");
  struct Case {
    std::string id, file_name, hash;
    bool present;
  };
  // Only the exact lowercase digest of the right file counts: uppercase fails, so the comparison
  // is case-sensitive; other contents, missing files, folders, names with separators, the other
  // profile and a profile id with "../" all answer false.
  const Case cases[] = {
      {kActive, "tool.dll", digest, true},   {kActive, "tool.dll", upper, false},
      {kActive, "extra.dll", digest, false}, {kActive, "missing.dll", digest, false},
      {kActive, "folder", digest, false},    {kActive, "../Mods/tool.dll", digest, false},
      {kOther, "tool.dll", digest, false},   {"../" + kActive, "tool.dll", digest, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bridge.call(
                  "is_mod_file_present",
                  {{"profileId", c.id}, {"fileName", c.file_name}, {"expectedHash", c.hash}})["ok"],
              c.present)
        << c.id << " " << c.file_name;
  }
}

TEST(Mods, RefusedNamesWriteNothing) {
  TempHome home;
  write_state(home);
  fs::create_directories(home.game_dir());
  write_file(mods_dir(home, kActive) / "ModA.dll", "earlier");
  const Tree before = snapshot(home.root());
  Bridge bridge;
  struct Case {
    std::string id, file_name, ref_file_name;
  };
  // Each case puts a bad name in one place: the file name, the ref's file name or the profile id.
  // The ids and names with NUL keep the characters after it, so a check that stopped at the NUL
  // would see "ModA.dll", "ok.dll" or kActive and write into them.
  const Case cases[] = {
      {kActive, "..", "ok.dll"},
      {kActive, "a/b.dll", "ok.dll"},
      {kActive, "C:evil.zip", "ok.dll"},
      {kActive, "ok.dll", "..\\up.dll"},
      {kActive, "ok.dll", ""},
      {"../../escape", "ok.dll", "ok.dll"},
      // The system would read these only up to the NUL.
      {kActive, std::string("ModA.dll\0.txt", 13), std::string("ModA.dll\0.txt", 13)},
      {kActive, "ok.dll", std::string("ok.dll\0", 7)},
      {kActive + '\0', "ok.dll", "ok.dll"},
  };
  for (const Case& c : cases) {
    // The bytes never matter here; the name checks refuse each request before anything is read or
    // unpacked.
    const json answer = install(bridge, c.id, c.file_name, "bytes", mod_ref("h", c.ref_file_name));
    EXPECT_TRUE(answer.at("err").get<std::string>().starts_with("Invalid entry name"))
        << answer.dump();
  }
  // The whole temporary home is compared, so neither "state.json" nor the earlier "ModA.dll" may
  // change.
  EXPECT_EQ(snapshot(home.root()), before);
}

TEST(Mods, InstallFailuresKeepTheStateAndNoHalfUnpackedMod) {
  struct Case {
    std::string what, id, file_name, bytes, error;
    Tree left;                    // the program folder's "profiles"
    std::string state_text = "";  // "state.json" before, when not the usual one
  };
  // The third entry is flagged as encrypted, so the first two can be unpacked before the failure;
  // the expected tree shows none of them remain.
  const std::string encrypted =
      make_zip({{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3", true}, {"four.txt", "4"}});
  // The unknown profile and the unreadable state fail before any folder is made; the two archive
  // failures leave only an empty profile Mods folder.
  const Case cases[] = {
      {"unknown profile",
       "nope",
       "tool.dll",
       "t",
       "Profile 'nope' not found",
       {}},
      {"encrypted third entry",
       kActive,
       "bad.zip",
       encrypted,
       "unsupported Zip archive: Password required to decrypt file",
       {{kActive, "<dir>"}, {kActive + "/Mods", "<dir>"}}},
      {"no bytes",
       kActive,
       "empty.zip",
       "",
       "invalid Zip archive: Not a zip archive",
       {{kActive, "<dir>"}, {kActive + "/Mods", "<dir>"}}},
      {"unreadable state",
       kActive,
       "tool.dll",
       "t",
       "Failed to read state.json: EOF while parsing an object at line 1 column 1",
       {},
       "{"},
  };
  for (const Case& c : cases) {
    TempHome home;
    write_state(home);
    // An empty state_text keeps the state write_state saved; "{" makes "state.json" fail to parse.
    if (!c.state_text.empty()) write_file(home.state_file(), c.state_text);
    // Read after any override, so each case checks that its own starting text survives.
    const std::string state_before = read_file(home.state_file());
    Bridge bridge;
    EXPECT_EQ(install(bridge, c.id, c.file_name, c.bytes, mod_ref("h", c.file_name))["err"],
              c.error)
        << c.what;
    EXPECT_EQ(snapshot(home.app_dir() / "profiles"), c.left) << c.what;
    EXPECT_EQ(read_file(home.state_file()), state_before) << c.what;
  }
}

TEST(Mods, AStateThatCannotBeSavedLeavesNoneOfTheInstall) {
  TempHome home;
  // "kept.dll" is listed and on disk, so the test can see that a failed install leaves earlier
  // mods alone.
  write_state(home, {to_mod_ref(mod_ref("hk", "kept.dll"))});
  // A state too large for the driver's file size limit: its save fails, as on a full disk.
  AppState state = *load_state(home.app_dir());
  // The 1000-character name is saved in-process before the bridge with the 400-byte limit starts,
  // so only the bridge's later save of the state hits the limit.
  state.profiles[1].name = std::string(1000, 'n');
  ASSERT_TRUE(save_state(home.app_dir(), state));
  fs::create_directories(home.game_dir());
  write_file(mods_dir(home, kActive) / "kept.dll", "old");
  const std::string state_before = read_file(home.state_file());
  // The mod bytes, one byte for "tool.dll" and a one-entry archive, fit under the limit; the error
  // comes from saving the state.
  auto bridge = bridge_with_file_size_limit(400);
  // Each name doubles as its own hash; one plain file and one archive cover both install paths.
  for (const std::string name : {"tool.dll", "Mod.zip"}) {
    EXPECT_EQ(install(*bridge, kActive, name, name == "Mod.zip" ? make_zip({{"a.dll", "A"}}) : "t",
                      mod_ref(name, name))["err"],
              "File too large (os error 27)")
        << name;
  }
  // Neither "tool.dll" nor "Mod.zip_extracted" stays in the profile after the save fails.
  EXPECT_EQ(snapshot(mods_dir(home, kActive)), (Tree{{"kept.dll", "old"}}));
  EXPECT_EQ(snapshot(home.game_dir() / "Mods"), Tree{});
  EXPECT_EQ(read_file(home.state_file()), state_before);
}

TEST(Mods, FailedUnpackingKeepsTheEarlierFolderAndNothingReachesTheGame) {
  TempHome home;
  write_state(home);
  const fs::path mods = mods_dir(home, kActive);
  // An earlier unpack of the same archive name, which each failed unpack must leave as it was.
  write_file(mods / "Mod.zip_extracted" / "old.txt", "old");
  const Tree before = snapshot(mods);
  Bridge bridge;
  struct Case {
    std::string what, archive, error;
  };
  // The first case fails when "x/y" needs "x" as a folder after it was written as a file, and the
  // second when a name passes the system's 255-byte limit for one path part. The third fails
  // because "old.txt/" asks for a folder where the earlier unpack has the file "old.txt".
  const Case cases[] = {
      {"a file, then a folder of its name", make_zip({{"x", "1"}, {"x/y", "2"}}),
       "Not a directory (os error 20)"},
      {"a name over the system's limit", make_zip({{"ok.txt", "1"}, {std::string(300, 'n'), "2"}}),
       "File name too long (os error 36)"},
      {"a file where the earlier folder has a folder", make_zip({{"old.txt/", ""}}),
       "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(install(bridge, kActive, "Mod.zip", c.archive, mod_ref("h", "Mod.zip"))["err"],
              c.error)
        << c.what;
    // After each failure the profile's folder equals its earlier snapshot, so no entries unpacked
    // before the error remain in it.
    EXPECT_EQ(snapshot(mods), before) << c.what;
  }
  // The next switch copies only what was installed whole.
  fs::create_directories(home.game_dir());
  ASSERT_TRUE(bridge.call("switch_profile", {{"profileId", kActive}}).contains("ok"));
  EXPECT_EQ(snapshot(home.game_dir() / "Mods"), before);

  // Names ending on a folder ("a/..") are folder entries; the new files merge into the folder.
  const std::string merged = make_zip({{"a/..", ""}, {"a/b/..", ""}, {"new.txt", "N"}});
  ASSERT_TRUE(install(bridge, kActive, "Mod.zip", merged, mod_ref("h", "Mod.zip")).contains("ok"));
  // "old.txt" survives, so a successful unpack merges into the existing folder instead of
  // replacing it.
  EXPECT_EQ(snapshot(mods), (Tree{{"Mod.zip_extracted", "<dir>"},
                                  {"Mod.zip_extracted/a", "<dir>"},
                                  {"Mod.zip_extracted/new.txt", "N"},
                                  {"Mod.zip_extracted/old.txt", "old"}}));
}

TEST(Mods, InstallWithoutGameFolderChangesOnlyTheProfile) {
  TempHome home;
  write_state(home);
  Bridge bridge;
  // The state check still holds without a game folder; the install does not fail on its absence.
  answered_state(home, install(bridge, kActive, "tool.dll", "t", mod_ref("h", "tool.dll")));
  EXPECT_EQ(
      snapshot(home.app_dir() / "profiles"),
      (Tree{{kActive, "<dir>"}, {kActive + "/Mods", "<dir>"}, {kActive + "/Mods/tool.dll", "t"}}));
  // The install does not create the game's path under the home's data folder.
  EXPECT_FALSE(fs::exists(home.data() / "Steam"));
}

TEST(Mods, RegisterListsWithoutTouchingFiles) {
  TempHome home;
  write_state(home, {to_mod_ref(mod_ref("h1", "a.dll"))});
  fs::create_directories(home.game_dir());
  Bridge bridge;
  auto reg = [&](const std::string& id, const json& ref) {
    return bridge.call("register_mod_with_profile", {{"profileId", id}, {"modRef", ref}});
  };
  // Register takes "../odd" without the name checks install applies, because it writes no file.
  AppState state = answered_state(home, reg(kActive, mod_ref("h2", "../odd")));
  write_file(home.state_file(), app_state_to_json_response(state));
  // A second registration of "h1" under another name keeps the first entry unchanged, as install
  // does.
  state = answered_state(home, reg(kActive, mod_ref("h1", "other.dll")));
  EXPECT_EQ(state.profiles.at(0).mods, (std::vector<ModRef>{to_mod_ref(mod_ref("h1", "a.dll")),
                                                            to_mod_ref(mod_ref("h2", "../odd"))}));
  EXPECT_EQ(reg("nope", mod_ref("h3", "x"))["err"], "Profile 'nope' not found");
  // No profile folder is made by either registration, nor by the failed one for an unknown
  // profile.
  EXPECT_FALSE(fs::exists(home.app_dir() / "profiles"));
  EXPECT_EQ(snapshot(home.game_dir()), Tree{});
}

TEST(Mods, RemoveTakesTheModOutOfListAndFolders) {
  TempHome home;
  // Besides a folder and plain files, the list holds an entry with no file on disk ("gone"), one
  // named ".." ("up") and one with a backslash ("bs").
  const std::vector<ModRef> active_mods = {
      to_mod_ref(mod_ref("a", "A.zip_extracted")), to_mod_ref(mod_ref("gone", "gone.dll")),
      to_mod_ref(mod_ref("up", "..")), to_mod_ref(mod_ref("bs", "x\\y.dll")),
      to_mod_ref(mod_ref("keep", "keep.dll"))};
  write_state(home, active_mods, {to_mod_ref(mod_ref("e", "e.dll"))});
  write_tree(mods_dir(home, kActive),
             {{"A.zip_extracted/f.txt", "f"}, {"keep.dll", "k"}, {"x\\y.dll", "xy"}});
  // The other profile's file is also in the game folder, so the test can see that removing it from
  // an inactive profile leaves the game's copy.
  write_tree(mods_dir(home, kOther), {{"e.dll", "e"}});
  write_tree(home.game_dir() / "Mods",
             {{"A.zip_extracted/f.txt", "f"}, {"keep.dll", "k"}, {"e.dll", "e"}});
  Bridge bridge;
  auto remove = [&](const std::string& id, const std::string& hash) {
    return bridge.call("remove_mod_from_profile", {{"profileId", id}, {"modHash", hash}});
  };

  // An unknown hash removes nothing and still writes the state.
  write_file(home.state_file(), app_state_to_json_response(*load_state(home.app_dir())));
  AppState state = answered_state(home, remove(kActive, "unknown"));
  EXPECT_EQ(state.profiles.at(0).mods, active_mods);
  // Each removal succeeds, including "gone" with nothing on disk; ".." does not take the profile
  // folder with it.
  for (const char* hash : {"a", "gone", "up", "bs"})
    state = answered_state(home, remove(kActive, hash));
  state = answered_state(home, remove(kOther, "e"));
  EXPECT_EQ(state.profiles.at(0).mods, std::vector<ModRef>{active_mods.back()});
  EXPECT_TRUE(state.profiles.at(1).mods.empty());

  // "x\\y.dll" is dropped from the list but its file stays, and "keep.dll" is untouched.
  EXPECT_EQ(snapshot(mods_dir(home, kActive)), (Tree{{"keep.dll", "k"}, {"x\\y.dll", "xy"}}));
  EXPECT_EQ(snapshot(mods_dir(home, kOther)), Tree{});
  // "A.zip_extracted" left the game with the active profile's removal; "e.dll" stays because its
  // profile is not active.
  EXPECT_EQ(snapshot(home.game_dir() / "Mods"), (Tree{{"keep.dll", "k"}, {"e.dll", "e"}}));
  EXPECT_EQ(remove("nope", "keep")["err"], "Profile 'nope' not found");
}

TEST(Mods, ASecondVersionUnderTheSameFileNameReplacesTheFirstInTheList) {
  TempHome home;
  write_state(home, {to_mod_ref(mod_ref("other", "Other.dll"))});
  write_tree(mods_dir(home, kActive), {{"Other.dll", "o"}});
  Bridge bridge;
  // Both versions share the file name and differ in hash, "h1.3.0" against "h1.4.0".
  auto farmhouse = [](const std::string& version) {
    return json{{"name", "Farmhouse Fix"}, {"version", version}, {"hash", "h" + version},
                {"file_name", "FarmhouseFix.zip"}};
  };
  ASSERT_TRUE(install(bridge, kActive, "FarmhouseFix.zip", make_zip({{"v.txt", "1.3.0"}}),
                      farmhouse("1.3.0"))
                  .contains("ok"));
  AppState state = answered_state(
      home, install(bridge, kActive, "FarmhouseFix.zip", make_zip({{"v.txt", "1.4.0"}}),
                    farmhouse("1.4.0")));
  // One entry for the one folder, in the first one's place.
  ASSERT_EQ(state.profiles.at(0).mods.size(), 2u);
  // The entry at index 1 now holds the second version, and "Other.dll" keeps index 0.
  EXPECT_EQ(state.profiles.at(0).mods[1].version, "1.4.0");
  EXPECT_EQ(state.profiles.at(0).mods[1].file_name, "FarmhouseFix.zip_extracted");
  EXPECT_EQ(read_file(mods_dir(home, kActive) / "FarmhouseFix.zip_extracted" / "v.txt"), "1.4.0");

  // Removing the first version finds nothing listed and leaves the second whole.
  state = answered_state(home, bridge.call("remove_mod_from_profile",
                                           {{"profileId", kActive}, {"modHash", "h1.3.0"}}));
  EXPECT_EQ(state.profiles.at(0).mods.size(), 2u);
  EXPECT_TRUE(fs::exists(mods_dir(home, kActive) / "FarmhouseFix.zip_extracted" / "v.txt"));

  // A list (from an import or an older state) that names one file twice: removing one entry
  // removes nothing that the other still names.
  write_state(home, {to_mod_ref(mod_ref("a", "Pair.dll")), to_mod_ref(mod_ref("b", "Pair.dll"))});
  write_tree(mods_dir(home, kActive), {{"Pair.dll", "p"}});
  write_tree(home.game_dir() / "Mods", {{"Pair.dll", "p"}});
  state = answered_state(home, bridge.call("remove_mod_from_profile",
                                           {{"profileId", kActive}, {"modHash", "a"}}));
  EXPECT_EQ(state.profiles.at(0).mods, std::vector<ModRef>{to_mod_ref(mod_ref("b", "Pair.dll"))});
  // The file stays in both the profile and the game, because "b" still names it.
  EXPECT_EQ(read_file(mods_dir(home, kActive) / "Pair.dll"), "p");
  EXPECT_EQ(read_file(home.game_dir() / "Mods" / "Pair.dll"), "p");
}

TEST(Mods, ArgumentErrorsComeBeforeAnyWrite) {
  TempHome home;
  write_state(home);
  const Tree before = snapshot(home.root());
  Bridge bridge;
  json ref = mod_ref("h", "tool.dll");
  // The ref without "file_name" fails argument parsing, and 256 fails as a byte, which must be 0
  // to 255.
  ref.erase("file_name");
  EXPECT_EQ(
      install(bridge, kActive, "tool.dll", "t", ref)["err"],
      "invalid args `modRef` for command `install_mod_to_profile`: missing field `file_name`");
  EXPECT_EQ(bridge.call("install_mod_to_profile", {{"profileId", kActive},
                                                   {"fileName", "tool.dll"},
                                                   {"modBytes", {1, 256}},
                                                   {"modRef", mod_ref("h", "tool.dll")}})["err"],
            "invalid args `modBytes` for command `install_mod_to_profile`: invalid value: integer "
            "`256`, expected u8");
  // Both requests fail before any file or the state changes.
  EXPECT_EQ(snapshot(home.root()), before);
}

}  // namespace
TEST(Mods, AnInstallReplacesALinkOrSpecialFileAndNeverWritesThroughIt) {
  struct Case {
    const char* what;
    std::string file_name;
    std::string bytes;
    std::string placed;  // the name the install takes in the profile and the game
    // Builds the entry to replace at the given path, with "elsewhere" as the place outside the
    // Mods folder that the entry may point into.
    void (*make)(const fs::path& entry, const fs::path& elsewhere);
  };
  const std::string zip = make_zip({{"Pack/a.dll", "A"}});
  const Case cases[] = {
      {"a link to a build folder's file", "MyMod.dll", "new", "MyMod.dll",
       [](const fs::path& entry, const fs::path& elsewhere) {
         write_file(elsewhere / "MyMod.dll", "build");
         fs::create_symlink(elsewhere / "MyMod.dll", entry);
       }},
      {"a link that points nowhere", "MyMod.dll", "new", "MyMod.dll",
       [](const fs::path& entry, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere / "missing.dll", entry);
       }},
      {"a FIFO", "MyMod.dll", "new", "MyMod.dll",
       [](const fs::path& entry, const fs::path&) {
         // Opening a FIFO for writing waits for a reader, so an install that wrote through it
         // would hang instead of answering.
         ASSERT_EQ(::mkfifo(entry.c_str(), 0644), 0);
       }},
      {"an unpack folder that is a link", "Pack.zip", zip, "Pack.zip_extracted",
       [](const fs::path& entry, const fs::path& elsewhere) {
         // The linked folder already holds "Pack/a.dll" with other bytes, so writing through the
         // link would change "build" outside.
         write_file(elsewhere / "Pack" / "a.dll", "build");
         fs::create_directory_symlink(elsewhere, entry);
       }},
  };
  for (const Case& c : cases) {
    TempHome home;
    write_state(home);
    const fs::path elsewhere = home.root() / "build";
    fs::create_directories(elsewhere);
    fs::create_directories(mods_dir(home, kActive));
    fs::create_directories(home.game_dir() / "Mods");
    // The profile's entry and the game's entry are built separately; the game's points into
    // "build/game", so each copy has its own target.
    c.make(mods_dir(home, kActive) / c.placed, elsewhere);
    fs::create_directories(elsewhere / "game");
    c.make(home.game_dir() / "Mods" / c.placed, elsewhere / "game");
    // Taken after both entries exist, so any write through either link shows up as a change here.
    const Tree outside = snapshot(elsewhere);
    Bridge bridge;
    ASSERT_TRUE(install(bridge, kActive, c.file_name, c.bytes, mod_ref("h", c.file_name))
                    .contains("ok"))
        << c.what;
    for (const fs::path& mods : {mods_dir(home, kActive), home.game_dir() / "Mods"}) {
      const fs::path placed = mods / c.placed;
      // The link or FIFO is gone at both places, replaced by a real file or folder.
      EXPECT_FALSE(fs::is_symlink(placed)) << c.what;
      if (c.placed.ends_with("_extracted")) {
        EXPECT_EQ(read_file(placed / "Pack" / "a.dll"), "A") << c.what;
      } else {
        EXPECT_TRUE(fs::is_regular_file(placed)) << c.what;
        EXPECT_EQ(read_file(placed), c.bytes) << c.what;
      }
      // Exactly one entry per Mods folder means no temporary or renamed leftovers sit beside the
      // installed name.
      EXPECT_EQ(std::distance(fs::directory_iterator(mods), {}), 1) << c.what;
    }
    // The build file still reads "build", and the dangling link's target was not created.
    EXPECT_EQ(snapshot(elsewhere), outside) << c.what;
  }
}

TEST(Mods, AFailedMirrorIntoTheGameLeavesNothingUnlisted) {
  TempHome home;
  write_state(home);
  // The game has a folder where the archive has a file: the mirror cannot merge them.
  write_tree(home.game_dir() / "Mods", {{"Cool.zip_extracted/a.dll/x", "theirs"}});
  const Tree game_before = snapshot(home.game_dir());
  const std::string state_before = read_file(home.state_file());
  Bridge bridge;
  // The profile unpack succeeds first; the mirror then fails with EISDIR.
  EXPECT_EQ(install(bridge, kActive, "Cool.zip", make_zip({{"a.dll", "A"}}),
                    mod_ref("h", "Cool.zip"))["err"],
            "Is a directory (os error 21)");
  // The profile's unpacked folder is gone again, so a failed mirror leaves no mod that the state
  // does not list.
  EXPECT_EQ(snapshot(mods_dir(home, kActive)), Tree{});
  EXPECT_EQ(snapshot(home.game_dir()), game_before);
  EXPECT_EQ(read_file(home.state_file()), state_before);
}

// Every entry of the profile's and the game's "Mods" folder is one that the state lists, and
// the other way round.
void expect_disk_as_listed(const TempHome& home, const std::string& what) {
  // Only the first profile is checked, the active one after write_state.
  const AppState state = *load_state(home.app_dir());
  std::set<std::string> listed;
  // A set compares names only, so one name listed twice counts once.
  for (const ModRef& mod : state.profiles.at(0).mods) listed.insert(mod.file_name);
  for (const fs::path& mods : {mods_dir(home, kActive), home.game_dir() / "Mods"}) {
    std::set<std::string> present;
    // A missing folder counts as empty, which matches a state that lists no mods.
    if (fs::exists(mods)) {
      for (const auto& entry : fs::directory_iterator(mods)) {
        present.insert(entry.path().filename().string());
      }
    }
    EXPECT_EQ(present, listed) << what << " in " << mods;
  }
}

TEST(Mods, AnInstallKilledAtAnyMomentLeavesTheDiskAsTheStateLists) {
  std::vector<ZipItem> files;
  // 400 files of 2000 bytes each make the unpack take long enough for the kill to land partway
  // through.
  for (int i = 0; i < 400; ++i) files.push_back({"Big/" + std::to_string(i) + ".txt", std::string(2000, 'x')});
  const std::string zip = make_zip(files);
  // The delay grows from 0 to 45 ms over the rounds, so the kill falls at different stages, from
  // before the request is read to after the state is saved.
  for (int round = 0; round < 10; ++round) {
    TempHome home;
    write_state(home);
    fs::create_directories(home.game_dir() / "Mods");
    {
      Bridge doomed;
      // The request is sent without waiting for an answer, so the process can be killed
      // mid-install.
      doomed.send(1, "install_mod_to_profile", {{"profileId", kActive},
                                                {"fileName", "Big.zip"},
                                                {"modBytes", byte_list(zip)},
                                                {"modRef", mod_ref("h", "Big.zip")}});
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
      ::kill(doomed.pid(), SIGKILL);
    }
    // The next start removes what the killed process left under temporary names.
    Bridge next;
    // This starts a new bridge process over the same home; its answer is not checked beyond
    // success.
    ASSERT_TRUE(next.call("load_profiles").contains("ok"));
    // Whether the killed install finished or not, the Mods folders in the profile and the game
    // must both match the saved list.
    expect_disk_as_listed(home, "round " + std::to_string(round));
  }
}

}  // namespace tarnwick::testing
