// The profile commands on Windows: the list in "state.json" in the roaming folder, the
// profiles' folders with UTF-16 names, and the replacement of the game's "Mods" folder,
// with files held open by another handle, read-only files and links in the way.
#include <gtest/gtest.h>
#include <windows.h>

#include "open_elsewhere.hpp"
#include "platform/platform.hpp"
#include "program.hpp"
#include "tree.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Profiles : public ::testing::Test {
 protected:
  Profiles() { clear_program_folders(); }
  ~Profiles() override { clear_program_folders(); }

  std::string create(const std::string& name) {
    json answer = program_.call("create_profile", {{"name", name}});
    return answer["ok"]["profiles"].back()["id"];
  }
  json call(const std::string& cmd, const json& args = json::object()) {
    return program_.call(cmd, args);
  }
  json stored_state() const { return json::parse(read_file(app_dir() / "state.json")); }
  static fs::path profile_mods(const std::string& id) {
    return app_dir() / "profiles" / id / "Mods";
  }
  static fs::path game_mods() { return game_dir() / "Mods"; }

  Program program_;
};

// Names outside ASCII in the list, in the profiles' files and in the game's folder.
const std::string kName = "Ünïcødé 模组 ✓";
const Tree kProfileMods = {{"Мод/manifest.json", "{}"}, {"Мод/日本.dll", "dll"}, {"ü.txt", "u"}};

TEST_F(Profiles, CreateRenameDeleteWithNamesOutsideAscii) {
  const std::string a = create(kName);
  const std::string b = create("B");
  EXPECT_TRUE(fs::is_directory(profile_mods(a)));
  json renamed = call("rename_profile", {{"profileId", b}, {"newName", kName + " 2"}});
  ASSERT_TRUE(renamed.contains("ok")) << renamed.dump();
  EXPECT_EQ(renamed["ok"]["profiles"][0]["name"], kName);
  EXPECT_EQ(renamed["ok"]["profiles"][1]["name"], kName + " 2");
  EXPECT_EQ(stored_state(), renamed["ok"]);
  EXPECT_EQ(call("load_profiles")["ok"], renamed["ok"]);

  write_tree(profile_mods(a), kProfileMods);
  json deleted = call("delete_profile", {{"profileId", a}});
  ASSERT_TRUE(deleted.contains("ok")) << deleted.dump();
  EXPECT_EQ(deleted["ok"]["profiles"].size(), 1u);
  EXPECT_FALSE(fs::exists(app_dir() / "profiles" / a));
  EXPECT_EQ(call("rename_profile", {{"profileId", a}, {"newName", "x"}})["err"],
            "Profile '" + a + "' not found");
}

TEST_F(Profiles, SwitchReplacesTheGameModsWithACopy) {
  const std::string a = create(kName);
  write_tree(profile_mods(a), kProfileMods);
  write_tree(game_dir(), {{"Mods/old.dll", "old"}, {"Stardew Valley.exe", "game"}});
  json answer = call("switch_profile", {{"profileId", a}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"]["active_profile_id"], a);
  // The first switch keeps the mods the game had.
  Tree expected = {{"Stardew Valley.exe", "game"},
                   {"Mods", "<dir>"},
                   {"Mods/Мод", "<dir>"},
                   {"Mods.original", "<dir>"},
                   {"Mods.original/old.dll", "old"}};
  for (const auto& [path, content] : kProfileMods) expected["Mods/" + path] = content;
  EXPECT_EQ(snapshot(game_dir()), expected);
  EXPECT_EQ(snapshot(profile_mods(a)), snapshot(game_mods()));
}

TEST_F(Profiles, SwitchWhoseCopyMeetsAFileHeldOpenBringsTheOldModsBack) {
  const std::string a = create("A");
  Tree profile = kProfileMods;
  for (int i = 0; i < 10; ++i) profile["Sub/" + std::to_string(i) + ".dll"] = "x";
  write_tree(profile_mods(a), profile);
  write_tree(game_dir(), {{"Mods/SpaceCore/SpaceCore.dll", "core"}, {"Mods/Other.dll", "other"}});
  const Tree game_before = snapshot(game_dir());
  const std::string state_before = read_file(app_dir() / "state.json");

  // Another program reads the file and lets nobody else read it.
  OpenElsewhere held(profile_mods(a) / "Sub" / "5.dll", 0);
  ASSERT_TRUE(held.is_open());
  json answer = call("switch_profile", {{"profileId", a}});
  EXPECT_EQ(answer["err"], windows_error_text(ERROR_SHARING_VIOLATION)) << answer.dump();
  EXPECT_EQ(snapshot(game_dir()), game_before);
  EXPECT_EQ(read_file(app_dir() / "state.json"), state_before);
}

TEST_F(Profiles, AHandMadeModsBakIsNeverTakenForTheSwitchsOwn) {
  const std::string a = create("A");
  write_tree(profile_mods(a), {{"new.dll", "N"}});
  write_tree(game_dir(), {{"Mods/old.dll", "O"}, {"Mods.bak/Мод/mine.dll", "M"}});
  const Tree game_before = snapshot(game_dir());
  json answer = call("switch_profile", {{"profileId", a}});
  ASSERT_TRUE(answer["err"].is_string()) << answer.dump();
  EXPECT_NE(answer["err"].get<std::string>().find("'" + utf8(game_dir() / "Mods.bak") + "'"),
            std::string::npos);
  EXPECT_EQ(snapshot(game_dir()), game_before);
}

// What a switch killed before its end leaves: its record, the earlier "Mods" as "Mods.bak" and
// a partial copy.
void leave_interrupted_switch(const std::optional<std::string>& from, const std::string& to) {
  write_tree(app_dir(), {{"switch.json", json{{"game_mods", utf8(game_dir() / "Mods")},
                                              {"from", from ? json(*from) : json()},
                                              {"to", to},
                                              {"pid", 4999999}}
                                             .dump()}});
  write_tree(game_dir(), {{"Mods/half.dll", "H"}, {"Mods.bak/Мод/p.txt", "P"}});
}

TEST_F(Profiles, AnInterruptedSwitchIsRepairedAtTheNextStart) {
  const std::string a = create("A");
  const std::string b = create("B");
  leave_interrupted_switch(std::nullopt, b);
  {
    // The state never named B: the earlier mods come back as the program starts.
    Program started;
    ASSERT_TRUE(started.call("load_profiles").contains("ok"));
    EXPECT_EQ(snapshot(game_dir()),
              (Tree{{"Mods", "<dir>"}, {"Mods/Мод", "<dir>"}, {"Mods/Мод/p.txt", "P"}}));
    EXPECT_FALSE(fs::exists(app_dir() / "switch.json"));
  }
  platform::remove_tree(game_dir());
  json state = stored_state();
  state["active_profile_id"] = b;
  write_tree(app_dir(), {{"state.json", state.dump()}});
  leave_interrupted_switch(a, b);
  Program started;
  ASSERT_TRUE(started.call("load_profiles").contains("ok"));
  // The state named B: its copy stays, and the earlier mods go.
  EXPECT_EQ(snapshot(game_dir()), (Tree{{"Mods", "<dir>"}, {"Mods/half.dll", "H"}}));
  EXPECT_FALSE(fs::exists(app_dir() / "switch.json"));
}

TEST_F(Profiles, AnInterruptedSwitchThatMeetsAHeldFileLosesNothing) {
  const std::string a = create("A");
  write_tree(profile_mods(a), {{"new.dll", "N"}});
  const std::string state_before = read_file(app_dir() / "state.json");
  // A switch of the previous version cut off half-way: its record names the "Mods.bak".
  write_tree(app_dir(), {{"switch.json", json{{"game_mods", utf8(game_mods())},
                                              {"from", nullptr},
                                              {"to", a},
                                              {"pid", 4999999}}
                                             .dump()}});
  write_tree(game_dir(), {{"Mods/half.dll", "H"}, {"Mods.bak/old.dll", "O"}});
  {
    // Another program holds a file of the partial copy and lets nobody remove it. Where the
    // system then refuses to take the partial copy away, the start keeps the record and the
    // earlier mods for the next start; where it does not, the earlier mods are back at once.
    OpenElsewhere held(game_mods() / "half.dll", FILE_SHARE_READ);
    ASSERT_TRUE(held.is_open());
    Program started;
    ASSERT_TRUE(started.call("load_profiles").contains("ok"));
    EXPECT_EQ(read_file(app_dir() / "state.json"), state_before);
    if (fs::exists(app_dir() / "switch.json")) {
      EXPECT_EQ(snapshot(game_dir() / "Mods.bak"), (Tree{{"old.dll", "O"}}));
    }
  }
  Program started;
  json answer = started.call("switch_profile", {{"profileId", a}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_FALSE(fs::exists(app_dir() / "switch.json"));
  EXPECT_EQ(snapshot(game_mods()), (Tree{{"new.dll", "N"}}));
  // The mods the game had before any profile are kept.
  EXPECT_EQ(snapshot(game_dir() / "Mods.original"), (Tree{{"old.dll", "O"}}));
}

TEST_F(Profiles, AJournalNamingTheUsersFilesIsSetAsideUnobeyed) {
  const std::string a = create("A");
  const fs::path docs = app_dir().parent_path() / "Документы";
  write_tree(docs, {{"Photos/cat.jpg", "meow"}, {"Taxes/2026.pdf", "owed"}});
  // Taking this change back would remove "Photos" and put "Taxes" in its place.
  const std::string journal =
      json{{"commit_file", utf8(app_dir() / "state.json.4999999.1.tmp")},
           {"state_sha256", nullptr},
           {"moves",
            {{{"target", utf8(docs / "Photos")},
              {"staged", utf8(docs / ".tarnwick-4999999-1.unpack")},
              {"had_earlier", true},
              {"aside", utf8(docs / "Taxes")}}}},
           {"made_folders", json::array()},
           {"own_folders", json::array()}}
          .dump();
  write_tree(app_dir(), {{"journal.json", journal}});
  const Tree before = snapshot(docs);
  Program started;
  ASSERT_TRUE(started.call("load_profiles").contains("ok"));
  EXPECT_EQ(snapshot(docs), before);
  EXPECT_FALSE(fs::exists(app_dir() / "journal.json"));
  EXPECT_EQ(read_file(app_dir() / "journal.json.damaged"), journal);
  EXPECT_TRUE(started.call("delete_profile", {{"profileId", a}}).contains("ok"));
  platform::remove_tree(docs);
}

TEST_F(Profiles, ASwitchKeepsWhatTheGameWroteIntoTheActiveProfilesCopy) {
  const std::string a = create("A");
  const std::string b = create("B");
  write_tree(profile_mods(a), {{"Ферма/config.json", "{\"v\":1}"}, {"Ферма/readme.txt", "r"}});
  write_tree(profile_mods(b), {{"b.dll", "B"}});
  fs::create_directories(game_mods());
  ASSERT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  // The game's mods write their settings; the user drops a mod in and deletes a file.
  write_tree(game_mods(), {{"Ферма/config.json", "{\"v\":2}"}, {"Рука/manifest.json", "{}"}});
  fs::remove(game_mods() / "Ферма" / "readme.txt");
  ASSERT_TRUE(call("switch_profile", {{"profileId", b}}).contains("ok"));
  EXPECT_EQ(snapshot(game_mods()), (Tree{{"b.dll", "B"}}));
  EXPECT_EQ(snapshot(profile_mods(a)), (Tree{{"Ферма", "<dir>"},
                                             {"Ферма/config.json", "{\"v\":2}"},
                                             {"Ферма/readme.txt", "r"},
                                             {"Рука", "<dir>"},
                                             {"Рука/manifest.json", "{}"}}));
}

TEST_F(Profiles, IdsThatWindowsCannotHoldAreRefused) {
  const std::string a = create("A");
  const Tree before = snapshot(app_dir());
  for (const char* id :
       {"CON", "nul.txt", "Com1", "LPT9.log", "aux ", "a.", "a<b", "a|b", "a?b", "a*b", "a\"b",
        "a\x01"
        "b"}) {
    for (const char* command : {"delete_profile", "get_profile_mods_dir"}) {
      json answer = call(command, {{"profileId", id}});
      ASSERT_TRUE(answer["err"].is_string()) << command << " " << id << ": " << answer.dump();
      EXPECT_TRUE(answer["err"].get<std::string>().starts_with("Invalid entry name"))
          << command << " " << id << ": " << answer.dump();
    }
  }
  EXPECT_EQ(snapshot(app_dir()), before);
}

TEST_F(Profiles, DeleteOfAProfileWhoseFileIsHeldOpen) {
  const std::string a = create("A");
  write_tree(profile_mods(a), kProfileMods);
  const Tree whole = snapshot(profile_mods(a));
  const std::string state_before = read_file(app_dir() / "state.json");
  {
    // Where the system refuses to move the folder of a file held open, the delete fails and
    // the profile stays listed with its whole folder; where it does not, the folder leaves
    // its place with the list's entry and goes once it can.
    OpenElsewhere held(profile_mods(a) / u8"Мод" / u8"日本.dll", FILE_SHARE_READ);
    ASSERT_TRUE(held.is_open());
    json answer = call("delete_profile", {{"profileId", a}});
    if (answer["err"].is_string()) {
      EXPECT_EQ(read_file(app_dir() / "state.json"), state_before);
      EXPECT_EQ(snapshot(profile_mods(a)), whole);
    } else {
      EXPECT_EQ(answer["ok"]["profiles"], json::array());
      EXPECT_FALSE(fs::exists(app_dir() / "profiles" / a));
    }
  }
  json answer = call("delete_profile", {{"profileId", a}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_FALSE(fs::exists(app_dir() / "profiles" / a));
}

TEST_F(Profiles, ReadOnlyFilesAreCopiedAndRemoved) {
  const std::string a = create("A");
  const std::string b = create("B");
  write_tree(profile_mods(a), {{"ro.dll", "read only"}, {"Sub/ro.txt", "r"}});
  write_tree(profile_mods(b), {{"b.dll", "b"}});
  for (const char* file : {"ro.dll", "Sub/ro.txt"}) {
    ASSERT_TRUE(SetFileAttributesW((profile_mods(a) / file).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  write_tree(game_dir(), {{"Mods/old.dll", "old"}});

  ASSERT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  EXPECT_EQ(snapshot(game_mods()), snapshot(profile_mods(a)));
  // The read-only copies in the game's folder give way to the next profile's, whole.
  json answer = call("switch_profile", {{"profileId", b}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(snapshot(game_dir()), (Tree{{"Mods", "<dir>"},
                                       {"Mods/b.dll", "b"},
                                       {"Mods.original", "<dir>"},
                                       {"Mods.original/old.dll", "old"}}));
  // And a profile holding read-only files can be deleted.
  answer = call("delete_profile", {{"profileId", a}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_FALSE(fs::exists(app_dir() / "profiles" / a));
}

// Folders outside the program's that junctions inside "Mods" point to.
class Junctions : public Profiles {
 protected:
  Junctions() { write_tree(outside_, {{"keep.txt", "keep"}, {"Deep/keep.dll", "keep"}}); }
  ~Junctions() override { platform::remove_tree(outside_); }

  void SetUp() override {
    if (!make_junction(game_dir() / "probe", outside_)) {
      GTEST_SKIP() << "this system makes no junctions";
    }
    RemoveDirectoryW((game_dir() / "probe").c_str());
  }

  const fs::path outside_ = fs::temp_directory_path() / "tarnwick-outside";
  const Tree outside_tree_ = {{"keep.txt", "keep"}, {"Deep", "<dir>"}, {"Deep/keep.dll", "keep"}};
};

TEST_F(Junctions, InTheGameModsTheyAreRemovedNotEntered) {
  const std::string a = create("A");
  write_tree(profile_mods(a), {{"a.dll", "a"}});
  write_tree(game_dir(), {{"Mods/old.dll", "old"}});
  ASSERT_TRUE(make_junction(game_mods() / "Linked", outside_));
  json answer = call("switch_profile", {{"profileId", a}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(snapshot(game_dir()), (Tree{{"Mods", "<dir>"}, {"Mods/a.dll", "a"}}));
  EXPECT_EQ(snapshot(outside_), outside_tree_);
}

TEST_F(Junctions, InAProfileTheSwitchRefusesThemAndTheDeleteLeavesTheirTarget) {
  const std::string a = create("A");
  write_tree(profile_mods(a), {{"a.dll", "a"}});
  ASSERT_TRUE(make_junction(profile_mods(a) / "Linked", outside_));
  write_tree(game_dir(), {{"Mods/old.dll", "old"}});
  const Tree game_before = snapshot(game_dir());
  json answer = call("switch_profile", {{"profileId", a}});
  ASSERT_TRUE(answer["err"].is_string()) << answer.dump();
  EXPECT_NE(answer["err"].get<std::string>().find(" (os error "), std::string::npos);
  EXPECT_EQ(snapshot(game_dir()), game_before);

  answer = call("delete_profile", {{"profileId", a}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_FALSE(fs::exists(app_dir() / "profiles" / a));
  EXPECT_EQ(snapshot(outside_), outside_tree_);
}

TEST_F(Profiles, ImportAndExportKeepNamesOutsideAscii) {
  const json profile = {
      {"id", "ignored"},
      {"name", kName},
      {"mods",
       {{{"name", "Мод"}, {"version", "1"}, {"hash", "h"}, {"file_name", "Мод.zip_extracted"}}}}};
  json first = call("import_profile", {{"profileJson", profile.dump()}});
  ASSERT_TRUE(first.contains("ok")) << first.dump();
  json second = call("import_profile", {{"profileJson", profile.dump()}});
  ASSERT_TRUE(second.contains("ok")) << second.dump();
  const json& listed = second["ok"]["profiles"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], kName);
  EXPECT_EQ(listed[1]["name"], kName + " (Imported)");
  EXPECT_EQ(listed[1]["mods"], profile["mods"]);
  EXPECT_TRUE(fs::is_directory(profile_mods(listed[1]["id"])));

  json exported = call("export_profile_config", {{"profileId", listed[0]["id"]}});
  ASSERT_TRUE(exported["ok"].is_string()) << exported.dump();
  EXPECT_EQ(json::parse(exported["ok"].get<std::string>()), listed[0]);
}

TEST_F(Profiles, ProfileModsDirIsAWindowsPath) {
  const std::string a = create("A");
  json answer = call("get_profile_mods_dir", {{"profileId", a}});
  ASSERT_TRUE(answer["ok"].is_string()) << answer.dump();
  EXPECT_EQ(fs::path(answer["ok"].get<std::string>()), profile_mods(a));
  EXPECT_NE(answer["ok"].get<std::string>().find('\\'), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::testing
