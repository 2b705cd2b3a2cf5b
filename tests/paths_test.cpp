// Names and paths: the program folder, the clean-up of stale temporaries, entry names.
#include "commands/paths.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

TEST(Paths, AppDataDirFollowsTheRoamingFolder) {
  TempHome home;
  EXPECT_EQ(app_data_dir(), home.config() / "Fernhollow");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(app_data_dir(), home.root() / ".config" / "Fernhollow");
  ::unsetenv("HOME");
  EXPECT_EQ(app_data_dir(), fs::path(".") / "Fernhollow");
  EXPECT_FALSE(fs::exists(home.app_dir()));
}

TEST(Paths, TheNextStartRemovesWhatKilledProcessesLeft) {
  TempHome home;
  // No process has an id this large; this test's own process is running.
  const std::string dead = "4999999";
  const std::string live = std::to_string(::getpid());
  const fs::path mods = home.app_dir() / "profiles" / "p" / "Mods";
  const Tree kept = {{"state.json.bak", "b"},
                     {"state.json." + live + ".0.tmp", "t"},
                     {"state.json.x.0.tmp", "t"},
                     {"profiles", "<dir>"},
                     {"profiles/p", "<dir>"},
                     {"profiles/p/Mods", "<dir>"},
                     {"profiles/p/Mods/.tarnwick-" + live + "-1.part", "p"},
                     {"profiles/p/Mods/.tarnwick-" + dead + "-1.zip", "z"},
                     {"profiles/p/Mods/mod.part", "m"}};
  Tree left = kept;
  left["state.json." + dead + ".3.tmp"] = "t";
  left["profiles/p/Mods/.tarnwick-" + dead + "-4.part"] = "p";
  left["profiles/p/Mods/.tarnwick-" + dead + "-5.unpack"] = "<dir>";
  left["profiles/p/Mods/.tarnwick-" + dead + "-5.unpack/a/b.txt"] = "b";
  left["profiles/p/Mods/.tarnwick-" + dead + "-5.unpack/a"] = "<dir>";
  write_tree(home.app_dir(), left);
  // The unpack folder's link is removed, never entered.
  write_file(home.root() / "outside" / "keep.txt", "k");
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
  Tree game_left = game_kept;
  game_left["Mods/.tarnwick-" + dead + "-4.part"] = "p";
  game_left["Mods/.tarnwick-" + dead + "-5.unpack/a.txt"] = "a";
  game_left[".tarnwick-" + dead + "-6.discard/old.dll"] = "o";
  write_tree(home.game_dir(), game_left);
  Bridge bridge;
  ASSERT_TRUE(bridge.call("load_profiles").contains("ok"));
  EXPECT_EQ(snapshot(home.app_dir()), kept);
  EXPECT_EQ(read_file(home.root() / "outside" / "keep.txt"), "k");
  EXPECT_EQ(snapshot(home.game_dir()), game_kept);
}

TEST(Paths, CheckEntryName) {
  for (const char* refused : {"", ".", "..", "a/b", "/abs", "\\x", "a\\b", "C:", "C:x", "a:b"}) {
    EXPECT_FALSE(check_entry_name(refused)) << refused;
  }
  // Names that only Windows cannot hold stay accepted here.
  for (const char* accepted :
       {"..a", " a ", "mod.zip_extracted", "a..b", "Ünï", "CON", "nul.txt", "a.", "a?b", "a|b"}) {
    EXPECT_TRUE(check_entry_name(accepted)) << accepted;
  }
  EXPECT_FALSE(check_entry_name(std::string("a\0b", 3)));
  EXPECT_NE(check_entry_name("a/b").error().find("a/b"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::testing
