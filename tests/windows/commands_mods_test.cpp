// Mods and the mod loader on Windows: installing from bytes with libzip's Windows build,
// names outside ASCII and names meant to leave the folder, removal, and the mirror of the
// active profile in the game's "Mods" folder.
#include <gtest/gtest.h>

#include "commands/records.hpp"
#include "commands/state_store.hpp"
#include "platform/platform.hpp"
#include "program.hpp"
#include "tree.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds the record a profile lists for a mod, with name and version derived from the hash so each
// hash gives a distinct, predictable record: mod_ref("h1", "a.zip") gives name "Mod h1", version
// "1.0", hash "h1", file_name "a.zip".
json mod_ref(const std::string& hash, const std::string& file_name) {
  return {{"name", "Mod " + hash}, {"version", "1.0"}, {"hash", hash}, {"file_name", file_name}};
}

// One profile "p1", the active one, and a game folder.
class Mods : public ::testing::Test {
 protected:
  // Each test starts from cleared folders, one saved state whose only profile "p1" is active, and
  // an empty game folder; the game's "Mods" appears only once an install mirrors into it.
  Mods() {
    clear_program_folders();
    AppState state = default_app_state();
    state.profiles.push_back(Profile{"p1", "One", {}});
    state.active_profile_id = "p1";
    EXPECT_TRUE(save_state(app_dir(), state));
    fs::create_directories(game_dir());
  }
  ~Mods() override { clear_program_folders(); }

  // Always installs into "p1", sending the given file name as the record's file_name; for archives
  // the tests expect the answer to list "<name>_extracted" instead.
  json install(const std::string& file_name, const std::string& bytes, const std::string& hash) {
    return program_.call("install_mod_to_profile", {{"profileId", "p1"},
                                                    {"fileName", file_name},
                                                    {"modBytes", bytes_value(bytes)},
                                                    {"modRef", mod_ref(hash, file_name)}});
  }
  // The profile's own copy of its mods, which the game's "Mods" folder is expected to mirror after
  // each successful install or removal.
  static fs::path mods() { return app_dir() / "profiles" / "p1" / "Mods"; }

  Program program_;
};

TEST_F(Mods, ArchiveUnpackedWithNamesOutsideAsciiAndMirroredIntoTheGame) {
  // Folder and file names in Cyrillic and Japanese check that entry names survive as UTF-8 through
  // unpacking and mirroring.
  const std::string bytes = make_zip({{"Мод/manifest.json", "{}"}, {"Мод/日本.dll", "dll"}});
  json answer = install("Мод.zip", bytes, "h1");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  // The listed record takes the unpack folder's name, "Мод.zip_extracted", not the uploaded file
  // name.
  EXPECT_EQ(answer["ok"]["profiles"][0]["mods"], json::array({mod_ref("h1", "Мод.zip_extracted")}));
  const Tree unpacked = {{"Мод.zip_extracted", "<dir>"},
                         {"Мод.zip_extracted/Мод", "<dir>"},
                         {"Мод.zip_extracted/Мод/manifest.json", "{}"},
                         {"Мод.zip_extracted/Мод/日本.dll", "dll"}};
  EXPECT_EQ(snapshot(mods()), unpacked);
  EXPECT_EQ(snapshot(game_dir() / "Mods"), unpacked);
}

TEST_F(Mods, ASecondVersionUnderTheSameFileNameReplacesTheFirst) {
  // Two installs under one file name with different hashes: the second replaces the first, so only
  // "h14" is listed.
  ASSERT_TRUE(install("Ферма.zip", make_zip({{"v.txt", "1.3.0"}}), "h13").contains("ok"));
  json answer = install("Ферма.zip", make_zip({{"v.txt", "1.4.0"}}), "h14");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"]["profiles"][0]["mods"], json::array({mod_ref("h14", "Ферма.zip_extracted")}));
  // Removing "h13", which is no longer listed, still answers ok and leaves the second version's
  // files in place.
  answer = program_.call("remove_mod_from_profile", {{"profileId", "p1"}, {"modHash", "h13"}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const Tree second = {{"Ферма.zip_extracted", "<dir>"}, {"Ферма.zip_extracted/v.txt", "1.4.0"}};
  EXPECT_EQ(snapshot(mods()), second);
  EXPECT_EQ(snapshot(game_dir() / "Mods"), second);
}

TEST_F(Mods, NamesThatLeaveTheFolderAreSkipped) {
  // Backslashes separate folders here, so "back\slash.txt" is a file in a folder.
  const std::string bytes = make_zip({
      {"../x.txt", "x"},
      {"..\\x2.txt", "x"},
      {"\\w.txt", "w"},
      {"/y.txt", "y"},
      {"C:z.txt", "z"},
      {"c:\\z.txt", "z"},
      {"a\\..\\..\\v.txt", "v"},
      {"a/../b.txt", "b"},
      {"back\\slash.txt", "bs"},
  });
  // Of the nine entries only "a/../b.txt", which resolves inside as "b.txt", and "back\slash.txt"
  // are kept; the install still answers ok, since skipped entries are not an error.
  json answer = install("Evil.zip", bytes, "h1");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(snapshot(app_dir() / "profiles"),
            (Tree{{"p1", "<dir>"},
                  {"p1/Mods", "<dir>"},
                  {"p1/Mods/Evil.zip_extracted", "<dir>"},
                  {"p1/Mods/Evil.zip_extracted/b.txt", "b"},
                  {"p1/Mods/Evil.zip_extracted/back", "<dir>"},
                  {"p1/Mods/Evil.zip_extracted/back/slash.txt", "bs"}}));
  // Looks where rooted or climbing entries could have landed, to show none was written outside the
  // unpack folder.
  EXPECT_FALSE(fs::exists(app_dir() / "profiles" / "x.txt"));
  EXPECT_FALSE(fs::exists(L"C:\\w.txt"));
  EXPECT_FALSE(fs::exists(L"C:\\y.txt"));
}

TEST_F(Mods, NamesThatWindowsCannotHoldAreRefusedOrSkipped) {
  // As a file name: refused before anything is written.
  for (const char* name : {"CON", "nul.txt", "Com1.dll", "lpt9", "COM\xC2\xB9.dll", "PRN .txt",
                           "a.", "a ", "a<b", "a>b", "a|b", "a?b", "a*b", "a\"b", "a\x1f.dll"}) {
    // Every name in the list must be refused with an error starting "Invalid entry name", whether
    // it is a device name, ends in a dot or space, or holds a character Windows forbids.
    json answer = install(name, "bytes", "h1");
    ASSERT_TRUE(answer["err"].is_string()) << name << ": " << answer.dump();
    EXPECT_TRUE(answer["err"].get<std::string>().starts_with("Invalid entry name"))
        << name << ": " << answer.dump();
  }
  // The refusals happen before any folder is made: the profile's "Mods" never exists and the game
  // folder stays empty.
  EXPECT_FALSE(fs::exists(mods()));
  EXPECT_EQ(snapshot(game_dir()), Tree{});

  // In an archive: the entries are passed over, the others unpacked.
  const std::string bytes = make_zip({
      {"CON", "device"},
      {"Pack/aux.json", "device"},
      {"NUL/x.txt", "device"},
      {"Pack/com3", "device"},
      {"Pack/file.txt:stream", "stream"},
      {"Pack/dot./x.txt", "dot"},
      {"Pack/space /x.txt", "space"},
      {"Pack/q?.txt", "q"},
      {"Pack/CONSOLE.txt", "fine"},
      {"Pack/com10.txt", "fine"},
      {"Pack/file.txt", "fine"},
  });
  // Inside an archive the same kinds of names, in any path component, plus a name with a stream
  // colon, are skipped; "CONSOLE.txt" and "com10.txt" are not device names and are kept.
  json answer = install("Odd.zip", bytes, "h2");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const Tree unpacked = {{"Odd.zip_extracted", "<dir>"},
                         {"Odd.zip_extracted/Pack", "<dir>"},
                         {"Odd.zip_extracted/Pack/CONSOLE.txt", "fine"},
                         {"Odd.zip_extracted/Pack/com10.txt", "fine"},
                         {"Odd.zip_extracted/Pack/file.txt", "fine"}};
  EXPECT_EQ(snapshot(mods()), unpacked);
  EXPECT_EQ(snapshot(game_dir() / "Mods"), unpacked);
}

TEST_F(Mods, FileInstalledHashedAndRemovedFromProfileAndGame) {
  json answer = install("Tool ü.dll", "tool bytes", "h2");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  // A plain file, unlike an archive, keeps its own name in the game's folder.
  EXPECT_EQ(read_file(game_dir() / "Mods" / u8"Tool ü.dll"), "tool bytes");
  // SHA-256 of "tool bytes" through BCrypt.
  const std::string digest = "b0335dc5c19f374fb20d56c5e3764727a1dc64df38c0a2f4239d35a6ef4a3e82";
  const json present = {{"profileId", "p1"}, {"fileName", "Tool ü.dll"}, {"expectedHash", digest}};
  // The presence check hashes the file in the profile and compares it to expectedHash; the wrong
  // hash "0" gives false, not an error.
  EXPECT_EQ(program_.call("is_mod_file_present", present)["ok"], true);
  json other = present;
  other["expectedHash"] = "0";
  EXPECT_EQ(program_.call("is_mod_file_present", other)["ok"], false);

  ASSERT_TRUE(install("Pack.zip", make_zip({{"a.txt", "a"}}), "h3").contains("ok"));
  for (const char* hash : {"h2", "h3"}) {
    answer = program_.call("remove_mod_from_profile", {{"profileId", "p1"}, {"modHash", hash}});
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  }
  // Only the last removal's answer is checked: after both, the list is empty and both folders hold
  // nothing.
  EXPECT_EQ(answer["ok"]["profiles"][0]["mods"], json::array());
  EXPECT_EQ(snapshot(mods()), Tree{});
  EXPECT_EQ(snapshot(game_dir() / "Mods"), Tree{});
}

TEST_F(Mods, BrokenArchiveIsAnError) {
  const std::string bytes = make_zip({{"a.txt", std::string(3000, 'a')}});
  // Half an archive lacks the central directory kept at the end of a zip, so the error starts with
  // "invalid Zip archive: "; rfind at position 0 is a starts-with test.
  json answer = install("Bad.zip", bytes.substr(0, bytes.size() / 2), "h1");
  ASSERT_TRUE(answer["err"].is_string()) << answer.dump();
  EXPECT_EQ(answer["err"].get<std::string>().rfind("invalid Zip archive: ", 0), 0u)
      << answer.dump();
  answer = install("Enc.zip", make_zip({{"a.txt", "a", /*encrypted=*/true}}), "h1");
  EXPECT_EQ(answer["err"], "unsupported Zip archive: Password required to decrypt file")
      << answer.dump();
}

// The game already has a folder "a.dll" where the archive has a file, so the mirror fails.
TEST_F(Mods, AFailedMirrorIntoTheGameLeavesNothingUnlisted) {
  // The game has a folder where the archive has a file: the two do not merge.
  write_tree(game_dir() / "Mods", {{"Cool.zip_extracted/a.dll/x", "theirs"}});
  const Tree game_before = snapshot(game_dir());
  const std::string state_before = read_file(app_dir() / "state.json");
  json answer = install("Cool.zip", make_zip({{"a.dll", "A"}}), "h1");
  ASSERT_TRUE(answer["err"].is_string()) << answer.dump();
  // After the failure the profile copy, the game folder and "state.json" byte for byte are as
  // before, so no files remain that the state does not list.
  EXPECT_EQ(snapshot(mods()), Tree{});
  EXPECT_EQ(snapshot(game_dir()), game_before);
  EXPECT_EQ(read_file(app_dir() / "state.json"), state_before);
}

// The loader's payload, stored with backslashes as the real one is in places.
std::string make_installer() {
  // detect_smapi is expected to report the version named under "libraries", here "4.1.10".
  const std::string deps = R"({"libraries":{"StardewModdingAPI/4.1.10":{}}})";
  const std::string payload = make_zip({{"StardewModdingAPI.exe", "exe"},
                                        {"StardewModdingAPI.deps.json", deps},
                                        {"smapi-internal\\i18n\\de.json", "de"}});
  return make_zip({{"SMAPI 4.1.10 installer/internal/windows/install.dat", payload}});
}

TEST_F(Mods, LoaderInstalledAndDetected) {
  // The backslash entry unpacks into nested folders "smapi-internal/i18n" in the game folder.
  json answer = program_.call("install_smapi", {{"zipBytes", bytes_value(make_installer())}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(read_file(game_dir() / "smapi-internal" / "i18n" / "de.json"), "de");
  const std::string exe = utf8(game_dir() / "StardewModdingAPI.exe");
  EXPECT_EQ(program_.call("detect_smapi")["ok"],
            json({{"installed", true}, {"version", "4.1.10"}, {"path", exe}}));
  // With the folders cleared, the same Program reports no loader, so detection reads the disk on
  // each call.
  clear_program_folders();
  EXPECT_EQ(program_.call("detect_smapi")["ok"],
            json({{"installed", false}, {"version", nullptr}, {"path", nullptr}}));
}

}  // namespace
TEST_F(Mods, AnUnpackFolderThatIsAJunctionIsReplacedNotWrittenThrough) {
  // Junctions at both unpack targets point into this temporary folder, which holds a file the
  // install must not overwrite.
  const fs::path outside = fs::temp_directory_path() / "tarnwick-build";
  write_tree(outside, {{"Pack/a.dll", "build"}});
  fs::create_directories(mods());
  fs::create_directories(game_dir() / "Mods");
  // Where junctions cannot be made, the temporary folder is removed before skipping so no later
  // run finds it.
  if (!make_junction(mods() / "Pack.zip_extracted", outside) ||
      !make_junction(game_dir() / "Mods" / "Pack.zip_extracted", outside)) {
    platform::remove_tree(outside);
    GTEST_SKIP() << "this system makes no junctions";
  }
  json answer = install("Pack.zip", make_zip({{"Pack/a.dll", "A"}}), "h");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const Tree unpacked = {{"Pack.zip_extracted", "<dir>"},
                         {"Pack.zip_extracted/Pack", "<dir>"},
                         {"Pack.zip_extracted/Pack/a.dll", "A"}};
  EXPECT_EQ(snapshot(mods()), unpacked);
  EXPECT_EQ(snapshot(game_dir() / "Mods"), unpacked);
  // The outside folder still holds "build": the install replaced each junction with a real folder
  // instead of writing through it.
  EXPECT_EQ(snapshot(outside), (Tree{{"Pack", "<dir>"}, {"Pack/a.dll", "build"}}));
  platform::remove_tree(outside);
}

}  // namespace tarnwick::testing
