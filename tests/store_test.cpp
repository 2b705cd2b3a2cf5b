// The program folder, "state.json" and the shared file helpers.
#include "commands/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/io_error.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// app_data_dir uses XDG_CONFIG_HOME, then HOME with ".config", then the current folder, each
// followed by "Fernhollow". The test home points the first at home.config().
TEST(Store, AppDataDirFollowsTheRoamingFolder) {
  TempHome home;
  EXPECT_EQ(app_data_dir(), home.config() / "Fernhollow");
  ::unsetenv("XDG_CONFIG_HOME");
  // Without XDG_CONFIG_HOME the path falls back to HOME's ".config".
  EXPECT_EQ(app_data_dir(), home.root() / ".config" / "Fernhollow");
  ::unsetenv("HOME");
  // Without either variable the path is relative to the current folder.
  EXPECT_EQ(app_data_dir(), fs::path(".") / "Fernhollow");
  // Computing the path creates no folder.
  EXPECT_FALSE(fs::exists(home.app_dir()));
}

// A missing "state.json" gives the default state. A file that cannot be read as the state gives an
// error whose text contains the reason.
TEST(Store, LoadStateMissingAndUnreadable) {
  TempHome home;
  EXPECT_EQ(load_state(home.app_dir()), default_app_state());
  struct Case {
    std::string text;
    std::string reason;
  };
  // These cases fail: a leading byte order mark at column 1, text after the object as trailing
  // characters, and an object without "profiles". A byte that is not valid UTF-8 also fails.
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {R"({"profiles": [], "backend_url": "x"} x)", "trailing characters at line 1 column 38"},
      {R"({"backend_url": "x"})", "missing field `profiles` at line 1 column 20"},
      {"\xFF", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    write_file(home.state_file(), c.text);
    auto state = load_state(home.app_dir());
    ASSERT_FALSE(state) << c.text;
    // Only a substring is checked, so the message may carry more around the reason.
    EXPECT_NE(state.error().find(c.reason), std::string::npos) << state.error();
  }
  // The smallest accepted state: "profiles" and "backend_url", with no active profile.
  write_file(home.state_file(), R"({"profiles": [], "backend_url": "u"})");
  auto state = load_state(home.app_dir());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->active_profile_id, std::nullopt);
  EXPECT_EQ(state->backend_url, "u");
}

// save_state creates the missing "deep" folder, and the saved state loads back equal. A second
// save replaces the file whole in its pretty form, and only "state.json" is left beside it.
TEST(Store, SaveStateReplacesWholeAndLeavesNoTemporaryFile) {
  TempHome home;
  AppState state = default_app_state();
  state.profiles.push_back(Profile{"id1", "P", {ModRef{"n", "1", "h", "f.zip_extracted"}}});
  ASSERT_TRUE(save_state(home.app_dir() / "deep", state));
  EXPECT_EQ(load_state(home.app_dir() / "deep"), state);
  state.profiles.clear();
  ASSERT_TRUE(save_state(home.app_dir() / "deep", state));
  EXPECT_EQ(read_file(home.app_dir() / "deep" / "state.json"), app_state_to_json_pretty(state));
  // One entry means the temporary written before the rename is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.app_dir() / "deep"), {}), 1);
}

// A folder named "state.json" keeps the rename from replacing it.
TEST(Store, SaveStateFailureLeavesNoTemporaryFile) {
  TempHome home;
  // A folder in place of "state.json" makes the rename fail.
  write_tree(home.state_file(), {{"keep", "K"}});
  auto saved = save_state(home.app_dir(), default_app_state());
  ASSERT_FALSE(saved);
  // The error carries the system's text with its os error number.
  EXPECT_NE(saved.error().find(" (os error "), std::string::npos) << saved.error();
  // The folder and its content are untouched, and no temporary remains.
  EXPECT_EQ(snapshot(home.app_dir()), (Tree{{"state.json", "<dir>"}, {"state.json/keep", "K"}}));
}

// Starting a driver removes temporaries and working entries of processes that no longer run. It
// keeps those of running processes and anything that does not match the naming pattern.
TEST(Store, TheNextStartRemovesWhatKilledProcessesLeft) {
  TempHome home;
  // No process has an id this large; this test's own process is running.
  const std::string dead = "4999999";
  const std::string live = std::to_string(::getpid());
  const fs::path mods = home.app_dir() / "profiles" / "p" / "Mods";
  // Kept in the program folder: the backup, a temporary of the live process, one whose id is not a
  // number, a live ".part", a dead ".zip", and "mod.part" without the prefix.
  const Tree kept = {{"state.json.bak", "b"},
                     {"state.json." + live + ".0.tmp", "t"},
                     {"state.json.x.0.tmp", "t"},
                     {"profiles", "<dir>"},
                     {"profiles/p", "<dir>"},
                     {"profiles/p/Mods", "<dir>"},
                     {"profiles/p/Mods/.tarnwick-" + live + "-1.part", "p"},
                     {"profiles/p/Mods/.tarnwick-" + dead + "-1.zip", "z"},
                     {"profiles/p/Mods/mod.part", "m"}};
  // Removed: the dead temporary, the dead ".part", and the dead ".unpack" folder with its content.
  Tree left = kept;
  left["state.json." + dead + ".3.tmp"] = "t";
  left["profiles/p/Mods/.tarnwick-" + dead + "-4.part"] = "p";
  left["profiles/p/Mods/.tarnwick-" + dead + "-5.unpack"] = "<dir>";
  left["profiles/p/Mods/.tarnwick-" + dead + "-5.unpack/a/b.txt"] = "b";
  left["profiles/p/Mods/.tarnwick-" + dead + "-5.unpack/a"] = "<dir>";
  write_tree(home.app_dir(), left);
  // The unpack folder's link is removed, never entered.
  write_file(home.root() / "outside" / "keep.txt", "k");
  // Placed inside the dead ".unpack" folder; its target's "keep.txt" is checked after the start.
  fs::create_directory_symlink(home.root() / "outside",
                               mods / (".tarnwick-" + dead + "-5.unpack") / "link");
  // The same names in the game's "Mods" folder (copied there by a switch of an earlier
  // version), and an old "Mods" folder set aside for removal in the game folder.
  const Tree game_kept = {{"Mods", "<dir>"},
                          {"Mods/mod.dll", "m"},
                          {"Mods/.tarnwick-" + live + "-1.part", "p"},
                          {"Mods/.tarnwick-" + dead + "-1.zip", "z"},
                          {".tarnwick-" + live + "-2.discard", "<dir>"},
                          {".tarnwick-" + dead + "-2.part", "p"}};
  // In the game folder, the dead ".part" and ".unpack" inside "Mods" and the dead ".discard" at
  // the top go. A dead ".part" at the top and a live ".discard" stay.
  Tree game_left = game_kept;
  game_left["Mods/.tarnwick-" + dead + "-4.part"] = "p";
  game_left["Mods/.tarnwick-" + dead + "-5.unpack/a.txt"] = "a";
  game_left[".tarnwick-" + dead + "-6.discard/old.dll"] = "o";
  write_tree(home.game_dir(), game_left);
  Bridge bridge;
  // Its answer shows that the start, and with it the cleanup, is done.
  ASSERT_TRUE(bridge.call("load_profiles").contains("ok"));
  // Both folders are compared whole, so any extra removal or leftover fails.
  EXPECT_EQ(snapshot(home.app_dir()), kept);
  EXPECT_EQ(read_file(home.root() / "outside" / "keep.txt"), "k");
  EXPECT_EQ(snapshot(home.game_dir()), game_kept);
}

// A "state.json" of a newer version: members this version does not know at every level.
constexpr std::string_view kNewerState = R"({
  "active_profile_id": "p1",
  "profiles": [
    {
      "id": "p1",
      "name": "Main",
      "mods": [
        {
          "name": "A",
          "version": "1",
          "hash": "ha",
          "file_name": "a.dll",
          "pinned": true
        },
        {
          "name": "B",
          "version": "2",
          "hash": "hb",
          "file_name": "b.dll"
        }
      ],
      "color": "#8bc34a",
      "notes": [
        "x"
      ]
    }
  ],
  "backend_url": "http://127.0.0.1:5000",
  "schema": 2,
  "window": {
    "width": 1.2e3
  }
})";

// Members unknown to this version, at the top, in a profile and in a mod, survive every command
// that rewrites the state. They also appear in answers and go into exported profiles.
TEST(Store, MembersOfANewerVersionSurviveEveryRewrite) {
  TempHome home;
  write_file(home.state_file(), std::string(kNewerState));
  fs::create_directories(home.game_dir() / "Mods");
  Bridge bridge;

  // A rewrite that changes nothing gives the same bytes.
  ASSERT_TRUE(
      bridge.call("rename_profile", {{"profileId", "p1"}, {"newName", "Main"}}).contains("ok"));
  // Bytes are compared, so key order, indentation and the number written as "1.2e3" must all come
  // back unchanged.
  EXPECT_EQ(read_file(home.state_file()), kNewerState);

  const json answer = bridge.call("load_profiles")["ok"];
  EXPECT_EQ(answer["schema"], 2);
  EXPECT_EQ(answer["profiles"][0]["color"], "#8bc34a");
  EXPECT_EQ(answer["profiles"][0]["mods"][0]["pinned"], true);

  // Every command that changes the state; the mod install gives one byte, 100, as the mod's
  // content.
  const std::vector<std::pair<std::string, json>> changes = {
      {"create_profile", {{"name", "Second"}}},
      {"rename_profile", {{"profileId", "p1"}, {"newName", "Renamed"}}},
      {"switch_profile", {{"profileId", "p1"}}},
      {"register_mod_with_profile",
       {{"profileId", "p1"},
        {"modRef", {{"name", "C"}, {"version", "3"}, {"hash", "hc"}, {"file_name", "c.dll"}}}}},
      {"install_mod_to_profile",
       {{"profileId", "p1"},
        {"fileName", "d.dll"},
        {"modBytes", json::array({100})},
        {"modRef", {{"name", "D"}, {"version", "4"}, {"hash", "hd"}, {"file_name", "d.dll"}}}}},
      {"remove_mod_from_profile", {{"profileId", "p1"}, {"modHash", "hb"}}},
      {"import_profile", {{"profileJson", R"({"id":"x","name":"In","mods":[],"origin":"file"})"}}},
  };
  // After each command, both the stored file and the answer still hold the unknown members of the
  // first profile and of the top level.
  for (const auto& [cmd, args] : changes) {
    const json result = bridge.call(cmd, args);
    ASSERT_TRUE(result.contains("ok")) << cmd << ": " << result.dump();
    const json stored = json::parse(read_file(home.state_file()));
    EXPECT_EQ(stored["schema"], 2) << cmd;
    EXPECT_EQ(stored["window"], json::parse(R"({"width":1.2e3})")) << cmd;
    EXPECT_EQ(stored["profiles"][0]["notes"], json::array({"x"})) << cmd;
    EXPECT_EQ(stored["profiles"][0]["mods"][0]["pinned"], true) << cmd;
    EXPECT_EQ(result["ok"]["profiles"][0]["color"], "#8bc34a") << cmd;
  }
  // The imported profile is the last one and kept its own unknown "origin".
  const json stored = json::parse(read_file(home.state_file()));
  EXPECT_EQ(stored["profiles"].back()["origin"], "file");

  // A profile file carries the profile's members and its mods'.
  const json exported = bridge.call("export_profile_config", {{"profileId", "p1"}});
  // The export answers with the profile file as a JSON string, parsed here.
  const json file = json::parse(exported["ok"].get<std::string>());
  EXPECT_EQ(file["color"], "#8bc34a");
  EXPECT_EQ(file["mods"][0]["pinned"], true);

  // The page saves its copy of the state whole: what the answers carried is kept.
  json page_copy = bridge.call("load_profiles")["ok"];
  // A change the page makes to its copy; saving stores the copy as given.
  page_copy["backend_url"] = "http://example.test";
  ASSERT_TRUE(bridge.call("save_state_cmd", {{"state", page_copy}}).contains("ok"));
  // Compared as parsed JSON, not as bytes.
  EXPECT_EQ(json::parse(read_file(home.state_file())), page_copy);
}

// Refused: empty names, "." and "..", either slash, and any colon, which covers drive prefixes.
TEST(Store, CheckEntryName) {
  for (const char* refused : {"", ".", "..", "a/b", "/abs", "\\x", "a\\b", "C:", "C:x", "a:b"}) {
    EXPECT_FALSE(check_entry_name(refused)) << refused;
  }
  // Names that only Windows cannot hold stay accepted here.
  for (const char* accepted :
       {"..a", " a ", "mod.zip_extracted", "a..b", "Ünï", "CON", "nul.txt", "a.", "a?b", "a|b"}) {
    EXPECT_TRUE(check_entry_name(accepted)) << accepted;
  }
  // The length is given, so the NUL is part of the name; from a plain literal the string would end
  // at "a".
  EXPECT_FALSE(check_entry_name(std::string("a\0b", 3)));
  // The error message names the refused entry.
  EXPECT_NE(check_entry_name("a/b").error().find("a/b"), std::string::npos);
}

// hash_file gives the digest as lowercase hex, and an empty file yields a digest, not an error.
TEST(Store, HashFile) {
  TempHome home;
  write_file(home.root() / "empty", "");
  EXPECT_EQ(hash_file(home.root() / "empty"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  write_file(home.root() / "block", std::string(65536, 'a'));
  EXPECT_EQ(hash_file(home.root() / "block"),
            "bf718b6f653bebc184e1479f1935b8da974d701b893afcf49e701f3e2f9f9c5a");
  // A missing file fails with the system's text and its os error number.
  auto missing = hash_file(home.root() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // A folder cannot be hashed.
  EXPECT_FALSE(hash_file(home.root()));
}

// System errors read as their text followed by " (os error N)". The program's own invalid_utf8
// code reads as its text alone, the same reason load_state reported above.
TEST(Store, IoErrorText) {
  EXPECT_EQ(io_error_to_string(std::error_code(2, std::system_category())),
            "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_to_string(make_error_code(IoFailure::invalid_utf8)),
            "stream did not contain valid UTF-8");
}

// copy_dir_recursive merges into an existing destination: source files replace those of the same
// name, and others stay.
TEST(Store, CopyDirRecursive) {
  TempHome home;
  const fs::path src = home.root() / "src";
  write_tree(src, {{"a.txt", "A"}, {"sub/b.txt", "B"}, {"empty", "<dir>"}});
  fs::create_directory_symlink(src / "sub", src / "link-to-sub");
  fs::create_symlink(src / "a.txt", src / "link-to-a");
  const fs::path dest = home.root() / "out" / "dest";
  write_tree(dest, {{"a.txt", "old"}, {"keep.txt", "K"}});

  // A link to a folder is handed to the file copy, which refuses a folder.
  EXPECT_TRUE(copy_dir_recursive(src, dest));
  fs::remove(src / "link-to-sub");
  EXPECT_FALSE(copy_dir_recursive(src, dest));
  Tree expected = {{"a.txt", "A"},     {"sub", "<dir>"},   {"sub/b.txt", "B"},
                   {"empty", "<dir>"}, {"link-to-a", "A"}, {"keep.txt", "K"}};
  // "a.txt" is replaced, "keep.txt" is kept, the empty folder is copied, and the file link arrives
  // with its target's content.
  EXPECT_EQ(snapshot(dest), expected);

  // Neither "e" nor "f" exists yet.
  const fs::path empty_dest = home.root() / "e" / "f";
  fs::create_directories(home.root() / "empty-src");
  EXPECT_FALSE(copy_dir_recursive(home.root() / "empty-src", empty_dest));
  // The destination and its missing parent are created even for an empty source.
  EXPECT_TRUE(fs::is_directory(empty_dest));
}

}  // namespace
}  // namespace tarnwick::testing
