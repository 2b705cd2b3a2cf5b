// The profile commands through the headless driver: the list in "state.json", the profiles'
// folders and the replacement of the game's "Mods" folder.
#include "commands/profiles.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <thread>

#include "commands/uuid.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The exact text expected when no game folder exists.
const std::string kGameNotFound =
    "Could not find Stardew Valley installation. Please ensure the game is installed.";

std::string not_found(const std::string& id) { return "Profile '" + id + "' not found"; }

// Each test gets a fresh home and driver. The helpers read "state.json" straight from disk so that
// answers can be compared with what was stored.
class Profiles : public ::testing::Test {
 protected:
  // Creates a profile through the driver and gives its id.
  std::string create(const std::string& name) {
    // create_profile answers with the whole state, and the new profile is always last, so its id
    // is read from there.
    json answer = bridge_.call("create_profile", {{"name", name}});
    return answer["ok"]["profiles"].back()["id"];
  }
  json call(const std::string& cmd, const json& args = json::object()) {
    return bridge_.call(cmd, args);
  }
  // The state as "state.json" holds it, in its answer form.
  json stored_state() const { return json::parse(read_file(home_.state_file())); }
  // A profile's mods live in "profiles/<id>/Mods" under the program folder.
  fs::path profile_mods(const std::string& id) const {
    return home_.app_dir() / "profiles" / id / "Mods";
  }
  fs::path game_mods() const { return home_.game_dir() / "Mods"; }

  TempHome home_;
  Bridge bridge_;
};

// 100 ids must each match the version-4 form: lower-case hex, "4" as the version digit, and 8, 9,
// a or b as the variant digit. The set proves that none repeat. new_uuid_v4 may return nothing,
// hence the check before use.
TEST(Uuid, VersionFourLowerCaseAndDistinct) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto id = new_uuid_v4();
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(*id, form)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

// Two profiles with the same empty name stay apart by id. Creating never sets the active id. The
// answer equals the stored state, and each new profile gets its own Mods folder.
TEST_F(Profiles, CreateAppendsWithoutActivating) {
  const std::string first = create("");
  json answer = call("create_profile", {{"name", ""}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const json& state = answer["ok"];
  EXPECT_EQ(state["active_profile_id"], nullptr);
  ASSERT_EQ(state["profiles"].size(), 2u);
  EXPECT_EQ(state["profiles"][0], (json{{"id", first}, {"name", ""}, {"mods", json::array()}}));
  EXPECT_NE(state["profiles"][1]["id"], first);
  EXPECT_EQ(stored_state(), state);
  EXPECT_TRUE(fs::is_directory(profile_mods(first)));
  EXPECT_TRUE(fs::is_directory(profile_mods(state["profiles"][1]["id"])));
}

// Names are stored exactly as given, including empty, padded, non-ASCII and quoted ones, and the
// other profile is untouched. An id that misses by one character gives the not-found text. A
// missing newName gives the argument error. The folder snapshot shows that renaming touches no
// folder.
TEST_F(Profiles, RenameSetsTheNameExactly) {
  const std::string a = create("A");
  create("B");
  const Tree folders = snapshot(home_.app_dir() / "profiles");
  for (const char* name : {"", " B ", "B", "Ünïcode \"q\""}) {
    json answer = call("rename_profile", {{"profileId", a}, {"newName", name}});
    EXPECT_EQ(answer["ok"]["profiles"][0]["name"], name);
    EXPECT_EQ(answer["ok"]["profiles"][1]["name"], "B");
    EXPECT_EQ(stored_state(), answer["ok"]);
  }
  EXPECT_EQ(call("rename_profile", {{"profileId", a.substr(1)}, {"newName", "x"}})["err"],
            not_found(a.substr(1)));
  EXPECT_EQ(call("rename_profile", {{"profileId", a}})["err"],
            "invalid args `newName` for command `rename_profile`: command rename_profile missing "
            "required key newName");
  EXPECT_EQ(snapshot(home_.app_dir() / "profiles"), folders);
}

TEST_F(Profiles, DeletingTheActiveProfileLeavesNoneActive) {
  // An empty tree just creates the game folder, so switches find it.
  write_tree(home_.game_dir(), {});
  const std::string a = create("A");
  const std::string b = create("B");
  const std::string c = create("C");
  write_file(profile_mods(a) / "a.txt", "A");
  write_file(profile_mods(b) / "m.txt", "M");
  ASSERT_TRUE(call("switch_profile", {{"profileId", c}}).contains("ok"));
  // Deleting an inactive profile leaves the mark alone.
  EXPECT_EQ(call("delete_profile", {{"profileId", a}})["ok"]["active_profile_id"], c);
  ASSERT_TRUE(call("switch_profile", {{"profileId", b}}).contains("ok"));

  // b is active here and its m.txt is in the game's Mods. Deleting it clears the mark and its
  // folder.
  json answer = call("delete_profile", {{"profileId", b}});
  EXPECT_EQ(answer["ok"]["active_profile_id"], nullptr);
  EXPECT_EQ(answer["ok"]["profiles"].size(), 1u);
  EXPECT_EQ(answer["ok"]["profiles"][0]["id"], c);
  EXPECT_FALSE(fs::exists(home_.app_dir() / "profiles" / b));
  // The game keeps the deleted profile's mods, and the next switch keeps them aside as a first
  // switch does: no profile's copy takes them in.
  EXPECT_EQ(snapshot(game_mods()), (Tree{{"m.txt", "M"}}));
  ASSERT_TRUE(call("switch_profile", {{"profileId", c}}).contains("ok"));
  // With no active profile, the game's Mods counts as unknown mods and is kept as "Mods.original".
  // c's copy is empty, so "Mods" is left empty.
  EXPECT_EQ(snapshot(home_.game_dir()), (Tree{{"Mods", "<dir>"},
                                              {"Mods.original", "<dir>"},
                                              {"Mods.original/m.txt", "M"}}));
  EXPECT_EQ(snapshot(profile_mods(c)), Tree{});

  answer = call("delete_profile", {{"profileId", c}});
  EXPECT_EQ(answer["ok"]["active_profile_id"], nullptr);
  EXPECT_EQ(answer["ok"]["profiles"], json::array());
  EXPECT_EQ(stored_state(), answer["ok"]);
}

// A folder under "profiles" with no list entry is removed, and the answer is the unchanged state.
TEST_F(Profiles, DeleteOfAnUnlistedIdRemovesItsFolderOnly) {
  const std::string a = create("A");
  write_tree(home_.app_dir() / "profiles" / "stray", {{"Mods/x", "X"}, {"other", "O"}});
  const json before = stored_state();
  json answer = call("delete_profile", {{"profileId", "stray"}});
  EXPECT_EQ(answer["ok"], before);
  EXPECT_FALSE(fs::exists(home_.app_dir() / "profiles" / "stray"));
  EXPECT_TRUE(fs::exists(profile_mods(a)));
}

// Each id that is not one plain folder name is refused with "Invalid entry name": empty, dot
// entries, anything with a slash or backslash, a drive-like name and an id with a trailing NUL.
// The whole home is compared, to show that nothing was touched.
TEST_F(Profiles, DeleteRefusesIdsThatAreNoFolderName) {
  const std::string a = create("A");
  write_file(home_.app_dir() / "victim.txt", "V");
  write_file(profile_mods(a) / "mod.dll", "M");
  const Tree before = snapshot(home_.root());
  // A NUL would cut the path short at the real profile's folder.
  for (const std::string& id :
       std::vector<std::string>{"", ".", "..", "../victim.txt", "a/b", "\\x", "C:", a + '\0'}) {
    json answer = call("delete_profile", {{"profileId", id}});
    EXPECT_TRUE(answer["err"].get<std::string>().starts_with("Invalid entry name"))
        << id << ": " << answer.dump();
  }
  EXPECT_EQ(snapshot(home_.root()), before);
  EXPECT_EQ(stored_state()["profiles"].size(), 1u);
}

// Makes `path` impossible to remove: immutable for root, inside a read-only folder otherwise.
// Undone when it goes out of scope.
class Unremovable {
 public:
  explicit Unremovable(fs::path path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0) {
        immutable_ = true;
        return;
      }
    }
    if (::geteuid() != 0) {
      fs::permissions(path_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
      read_only_parent_ = true;
    }
  }
  // The open descriptor clears the immutable flag again even if the path has moved. The parent
  // gets all owner rights back, and errors are ignored.
  ~Unremovable() {
    if (immutable_) {
      int flags = 0;
      ::ioctl(fd_, FS_IOC_GETFLAGS, &flags);
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    std::error_code moved;  // the folder may have been moved away since
    if (read_only_parent_) fs::permissions(path_.parent_path(), fs::perms::owner_all, moved);
    if (fd_ >= 0) ::close(fd_);
  }
  bool works() const { return immutable_ || read_only_parent_; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool immutable_ = false;
  bool read_only_parent_ = false;
};

// The optional lets the test end the hold halfway. held.reset() makes the file removable again
// before the driver exits cleanly. The next start must then clear what was set aside, leaving
// "profiles" empty.
TEST_F(Profiles, DeleteOfAFolderThatCannotGoNowLeavesItForALaterStart) {
  const std::string a = create("A");
  write_tree(profile_mods(a), {{"a.dll", "A"}, {"held.txt", "H"}});
  std::optional<Unremovable> held(profile_mods(a) / "held.txt");
  if (!held->works()) GTEST_SKIP() << "no way to make a file unremovable here";
  // The folder leaves its place whole with the list's entry; what cannot be removed stays
  // aside, under a temporary name, for the next start.
  json answer = call("delete_profile", {{"profileId", a}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"]["profiles"], json::array());
  EXPECT_FALSE(fs::exists(home_.app_dir() / "profiles" / a));
  held.reset();
  // finish gives the driver's exit status; 0 is a clean exit.
  EXPECT_EQ(bridge_.finish(), 0);
  Bridge next;
  ASSERT_TRUE(next.call("load_profiles").contains("ok"));
  // Counts every entry, the set-aside temporary included.
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.app_dir() / "profiles"), {}), 0);
}

// The game's Mods is the active profile's copy. Switching, even to the same profile, brings what
// the game changed back into the profile: rewritten and new files, a mod added by hand, and a link
// kept as a link. A file deleted in the game stays in the profile (readme.txt). The first switch
// found Mods empty, so no Mods.original appears.
TEST_F(Profiles, ASwitchKeepsWhatTheGameWroteIntoTheActiveProfilesCopy) {
  const std::string a = create("A");
  const std::string b = create("B");
  write_tree(profile_mods(a), {{"Farm/manifest.json", "{}"},
                               {"Farm/config.json", "{\"speed\":1}"},
                               {"Farm/readme.txt", "read me"},
                               {"Plain.dll", "P"}});
  write_tree(profile_mods(b), {{"b.dll", "B"}});
  fs::create_directories(game_mods());
  ASSERT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  // The game runs: a mod rewrites its settings (same size, other bytes) and writes new ones,
  // the user drops a mod in by hand and a link beside it, and deletes a file.
  write_file(game_mods() / "Farm" / "config.json", "{\"speed\":9}");
  write_file(game_mods() / "Farm" / "new-settings.json", "{}");
  write_tree(game_mods(), {{"ByHand/manifest.json", "{\"by\":\"hand\"}"}});
  fs::create_symlink("Plain.dll", game_mods() / "Alias.dll");
  fs::remove(game_mods() / "Farm" / "readme.txt");

  // Applying A again keeps them in the game as well.
  ASSERT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  ASSERT_TRUE(call("switch_profile", {{"profileId", b}}).contains("ok"));
  EXPECT_EQ(snapshot(game_mods()), (Tree{{"b.dll", "B"}}));
  EXPECT_EQ(snapshot(profile_mods(a)), (Tree{{"Farm", "<dir>"},
                                             {"Farm/manifest.json", "{}"},
                                             {"Farm/config.json", "{\"speed\":9}"},
                                             {"Farm/new-settings.json", "{}"},
                                             {"Farm/readme.txt", "read me"},
                                             {"ByHand", "<dir>"},
                                             {"ByHand/manifest.json", "{\"by\":\"hand\"}"},
                                             {"Alias.dll", "-> Plain.dll"},
                                             {"Plain.dll", "P"}}));
  EXPECT_FALSE(fs::exists(home_.game_dir() / "Mods.original"));

  // B's copy is unchanged: nothing goes back, and A is applied as A now is (the switch's copy
  // holds what a link leads to).
  ASSERT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  EXPECT_EQ(snapshot(profile_mods(b)), (Tree{{"b.dll", "B"}}));
  Tree applied = snapshot(profile_mods(a));
  // The profile keeps the link ("-> Plain.dll"), but the game's copy holds the target's content
  // instead.
  applied["Alias.dll"] = "P";
  EXPECT_EQ(snapshot(game_mods()), applied);
  // Nothing gained since: the next switch brings nothing back.
  const Tree a_now = snapshot(profile_mods(a));
  ASSERT_TRUE(call("switch_profile", {{"profileId", b}}).contains("ok"));
  EXPECT_EQ(snapshot(profile_mods(a)), a_now);
}

// A fifo in the game's copy stops the switch with its path in the text. before is taken before the
// fifo exists, so equality after removing it shows the failed switch changed nothing. The
// unreadable file is tried as an unprivileged user, since root ignores permissions. The error
// names the file, and Mods keeps the active copy.
TEST_F(Profiles, ASpecialOrUnreadableFileInTheGamesCopyStopsTheSwitchNamingIt) {
  const std::string a = create("A");
  const std::string b = create("B");
  write_tree(profile_mods(a), {{"Farm/manifest.json", "{}"}});
  write_tree(profile_mods(b), {{"b.dll", "B"}});
  fs::create_directories(game_mods());
  ASSERT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  const fs::path fifo = game_mods() / "Farm" / "pipe";
  const Tree before = snapshot(home_.root());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(call("switch_profile", {{"profileId", b}})["err"],
            "'" + fifo.string() + "' is not a regular file");
  fs::remove(fifo);
  EXPECT_EQ(snapshot(home_.root()), before);

  // A file that its user may not read.
  const fs::path secret = game_mods() / "Farm" / "secret.json";
  write_file(secret, "s");
  fs::permissions(secret, fs::perms::none);
  give_to_unprivileged_user(home_.root());
  auto user = bridge_as_unprivileged_user();
  const std::string err = user->call("switch_profile", {{"profileId", b}})["err"];
  EXPECT_EQ(err, "Could not read '" + secret.string() + "': Permission denied (os error 13)");
  EXPECT_EQ(snapshot(game_mods()), (Tree{{"Farm", "<dir>"}, {"Farm/manifest.json", "{}"},
                                         {"Farm/secret.json", "s"}}));
}

TEST_F(Profiles, SwitchReplacesTheGameModsWhole) {
  const std::string a = create("A");
  write_tree(profile_mods(a), {{"one.dll", "1"}, {"Pack/manifest.json", "{}"}, {"Empty", "<dir>"}});
  fs::create_symlink(profile_mods(a) / "one.dll", profile_mods(a) / "link.dll");
  write_tree(game_mods(), {{"old.dll", "O"}, {"Pack/stale.txt", "S"}});

  json answer = call("switch_profile", {{"profileId", a}});
  EXPECT_EQ(answer["ok"]["active_profile_id"], a);
  EXPECT_EQ(stored_state(), answer["ok"]);
  EXPECT_EQ(snapshot(game_mods()), (Tree{{"one.dll", "1"},
                                         {"link.dll", "1"},
                                         {"Pack", "<dir>"},
                                         {"Pack/manifest.json", "{}"},
                                         {"Empty", "<dir>"}}));
  EXPECT_FALSE(fs::exists(home_.game_dir() / "Mods.bak"));

  // Switching again repeats the copy; a missing "Mods" is created first.
  fs::remove_all(game_mods());
  EXPECT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  // 5 entries: one.dll, link.dll, Pack, Pack/manifest.json and Empty.
  EXPECT_EQ(snapshot(game_mods()).size(), 5u);
}

// 3000 files in 30 folders make the copy take a while. get_game_mods_dir, sent second, is answered
// first, so the switch does not block other requests. The switch answers only after the copy and
// the state write, and its answer matches both.
TEST_F(Profiles, SwitchCopiesOffTheUserInterfaceThreadAndAnswersWhenDone) {
  const std::string a = create("A");
  for (int i = 0; i < 3000; ++i) {
    write_file(profile_mods(a) / ("Mod" + std::to_string(i % 30)) / std::to_string(i), "x");
  }
  write_tree(game_mods(), {{"old.dll", "O"}});
  // The inline call sent after the switch is answered while the copy runs.
  bridge_.send(1, "switch_profile", {{"profileId", a}});
  bridge_.send(2, "get_game_mods_dir");
  Line first = bridge_.next_line();
  Line second = bridge_.next_line();
  EXPECT_EQ(first["id"], 2);
  ASSERT_EQ(second["id"], 1);
  EXPECT_EQ(second["ok"]["active_profile_id"], a);
  EXPECT_EQ(stored_state(), second["ok"]);
  EXPECT_EQ(snapshot(game_mods()), snapshot(profile_mods(a)));
  EXPECT_FALSE(fs::exists(home_.game_dir() / "Mods.bak"));
}

// At the top of a profile's Mods, dot-prefixed names with a numeric process id and a counter,
// ending in ".part" or ".unpack", are left out. The pid used here is the test's own and 4999999,
// neither the driver's, so the id's value does not matter. A non-numeric id, a plain ".part" name
// or such a name inside a mod's folder is copied like any other file.
TEST_F(Profiles, SwitchLeavesOutTheTemporariesOfDownloads) {
  const std::string a = create("A");
  const std::string pid = std::to_string(::getpid());
  write_tree(profile_mods(a), {{"mod.dll", "m"},
                               {".tarnwick-" + pid + "-3.part", "half a download"},
                               {".tarnwick-4999999-4.part", "left by a killed run"},
                               {".tarnwick-" + pid + "-5.unpack/Pack/manifest.json", "{}"},
                               // Names that only look alike are mods like any other.
                               {".tarnwick-x-1.part", "x"},
                               {"mod.part", "p"},
                               {"Pack/.tarnwick-" + pid + "-6.part", "inside a mod"}});
  write_tree(game_mods(), {{"old.dll", "O"}});
  ASSERT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  EXPECT_EQ(snapshot(game_mods()), (Tree{{"mod.dll", "m"},
                                         {".tarnwick-x-1.part", "x"},
                                         {"mod.part", "p"},
                                         {"Pack", "<dir>"},
                                         {"Pack/.tarnwick-" + pid + "-6.part", "inside a mod"}}));
}

// A Mods.bak with files in it and no switch under way stops the switch with the error below, and
// neither the game folder nor the state changes. An empty one is removed, and the switch goes
// ahead.
TEST_F(Profiles, AHandMadeModsBakIsNeverTakenForTheSwitchsOwn) {
  const std::string a = create("A");
  write_tree(profile_mods(a), {{"new.dll", "N"}});
  const fs::path backup = home_.game_dir() / "Mods.bak";
  // The user's own backup beside the game's mods, with no switch under way.
  write_tree(home_.game_dir(), {{"Mods/old.dll", "O"}, {"Mods.bak/mine.dll", "M"}});
  const Tree game_before = snapshot(home_.game_dir());
  const std::string state_before = read_file(home_.state_file());
  EXPECT_EQ(call("switch_profile", {{"profileId", a}})["err"],
            "The folder '" + backup.string() +
                "' holds files that this program did not put there. Move them to another place "
                "or remove the folder, then switch again.");
  EXPECT_EQ(snapshot(home_.game_dir()), game_before);
  EXPECT_EQ(read_file(home_.state_file()), state_before);

  // An empty one is in nobody's way.
  fs::remove_all(backup);
  fs::create_directory(backup);
  ASSERT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  EXPECT_EQ(snapshot(game_mods()), (Tree{{"new.dll", "N"}}));
  EXPECT_FALSE(fs::exists(backup));
}

// What a switch killed before its end leaves: its record in the program folder, the earlier
// "Mods" as "Mods.bak" and a partial copy as "Mods".
void leave_interrupted_switch(const TempHome& home, const std::optional<std::string>& from,
                              const std::string& to) {
  // The record holds the game's Mods path, the profile switched from (null for a first switch),
  // the target and a pid other than the driver's. Beside it are the earlier mods in Mods.bak and a
  // partial copy in Mods.
  const fs::path game_mods = home.game_dir() / "Mods";
  write_file(home.app_dir() / "switch.json",
             json{{"game_mods", game_mods.string()},
                  {"from", from ? json(*from) : json()},
                  {"to", to},
                  {"pid", 4999999}}
                 .dump());
  write_tree(home.game_dir(), {{"Mods.bak/old.dll", "O"}, {"Mods/half.dll", "H"}});
}

// The state at the kill decides the repair. If it still names the old profile, Mods.bak comes back
// as Mods and the partial copy goes. If it names B, the copy stays and Mods.bak goes. On a first
// switch (from is null), the earlier mods are kept as Mods.original. In every case the record is
// removed.
TEST_F(Profiles, AnInterruptedSwitchIsRepairedAtTheNextStart) {
  const std::string a = create("A");
  const std::string b = create("B");
  // B's copy is exactly the partial copy's content, so the game ends with B's files however the
  // repair completes it.
  write_tree(profile_mods(b), {{"half.dll", "H"}});
  struct Case {
    const char* name;
    std::optional<std::string> active;  // what the state names at the kill
    std::optional<std::string> from;
    Tree game;  // the game folder after the start
  };
  const Case cases[] = {
      {"killed before the state named B", a, a, {{"Mods", "<dir>"}, {"Mods/old.dll", "O"}}},
      {"killed after the state named B", b, a, {{"Mods", "<dir>"}, {"Mods/half.dll", "H"}}},
      {"first switch, killed after",
       b,
       std::nullopt,
       {{"Mods", "<dir>"},
        {"Mods/half.dll", "H"},
        {"Mods.original", "<dir>"},
        {"Mods.original/old.dll", "O"}}},
  };
  for (const Case& c : cases) {
    json state = stored_state();
    state["active_profile_id"] = c.active ? json(*c.active) : json();
    write_file(home_.state_file(), state.dump());
    // Cleared each round, so that only this case's leftovers are present.
    fs::remove_all(home_.game_dir());
    leave_interrupted_switch(home_, c.from, b);
    Bridge started;
    // Repaired before the first request is read.
    EXPECT_EQ(started.call("load_profiles")["ok"]["active_profile_id"],
              state["active_profile_id"])
        << c.name;
    EXPECT_EQ(snapshot(home_.game_dir()), c.game) << c.name;
    EXPECT_FALSE(fs::exists(home_.app_dir() / "switch.json")) << c.name;
  }
}

// The first switch keeps the game's unknown mods as Mods.original, and later switches replace Mods
// alone. Deleting every profile leaves none active. The next switch then keeps the game's Mods,
// here b's files, as "Mods.original-2", because the first name is taken.
TEST_F(Profiles, TheFirstSwitchKeepsTheModsTheGameHad) {
  const std::string a = create("A");
  const std::string b = create("B");
  write_tree(profile_mods(a), {{"a.dll", "A"}});
  write_tree(profile_mods(b), {{"b.dll", "B"}});
  write_tree(game_mods(), {{"by-hand.dll", "H"}, {"ConsoleCommands/manifest.json", "{}"}});
  const Tree kept = {{"Mods.original", "<dir>"},
                     {"Mods.original/by-hand.dll", "H"},
                     {"Mods.original/ConsoleCommands", "<dir>"},
                     {"Mods.original/ConsoleCommands/manifest.json", "{}"}};
  ASSERT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  Tree expected = kept;
  expected.insert({{"Mods", "<dir>"}, {"Mods/a.dll", "A"}});
  EXPECT_EQ(snapshot(home_.game_dir()), expected);

  // Later switches replace the profile's copy and keep nothing more.
  ASSERT_TRUE(call("switch_profile", {{"profileId", b}}).contains("ok"));
  expected = kept;
  expected.insert({{"Mods", "<dir>"}, {"Mods/b.dll", "B"}});
  EXPECT_EQ(snapshot(home_.game_dir()), expected);

  // With no profile active again, the next switch keeps the game's mods beside the first.
  ASSERT_TRUE(call("delete_profile", {{"profileId", b}}).contains("ok"));
  ASSERT_EQ(call("delete_profile", {{"profileId", a}})["ok"]["active_profile_id"], nullptr);
  const std::string c = create("C");
  ASSERT_TRUE(call("switch_profile", {{"profileId", c}}).contains("ok"));
  expected = kept;
  expected.insert({{"Mods", "<dir>"}, {"Mods.original-2", "<dir>"}, {"Mods.original-2/b.dll", "B"}});
  EXPECT_EQ(snapshot(home_.game_dir()), expected);
}

// The delete sent right after the switch is answered only after it, and the copy is whole: 3000
// files plus 30 folders give 3030 entries. Deleting the active profile leaves the game's Mods as
// they are.
TEST_F(Profiles, ACommandSentAfterASwitchTakesItsTurnAfterIt) {
  const std::string a = create("A");
  for (int i = 0; i < 3000; ++i) {
    write_file(profile_mods(a) / ("Mod" + std::to_string(i % 30)) / std::to_string(i), "x");
  }
  fs::create_directories(game_mods());
  bridge_.send(1, "switch_profile", {{"profileId", a}});
  bridge_.send(2, "delete_profile", {{"profileId", a}});
  Line first = bridge_.next_line();
  Line second = bridge_.next_line();
  ASSERT_EQ(first["id"], 1);
  EXPECT_EQ(first["ok"]["active_profile_id"], a);
  ASSERT_EQ(second["id"], 2);
  EXPECT_EQ(second["ok"]["profiles"], json::array());
  EXPECT_EQ(snapshot(game_mods()).size(), 3030u);
}

// As a non-root user, the old copy's read-only folders and file must still be discarded fully,
// leaving only the new copy in the game folder. A ".discard" folder left by a killed run is
// removed when the driver starts. The last part runs only as root: a folder the user cannot empty
// waits in one ".discard" until the next start, run as root, clears it.
TEST_F(Profiles, SwitchLeavesNoHiddenCopyBehindForAUserWhoIsNotRoot) {
  const std::string a = create("A");
  write_tree(profile_mods(a),
             {{"new.dll", "N"}, {"Pack/Inner/x.dll", "x"}, {"Pack/y.dll", "y"}, {"Shut/z.dll", "z"}});
  // A profile is active already: the game's mods are its copy, which the next switch discards.
  fs::create_directories(game_mods());
  ASSERT_TRUE(call("switch_profile", {{"profileId", a}}).contains("ok"));
  // The game's copy holds folders that their user may not change, and a file read-only too.
  const auto read_only = fs::perms::owner_read | fs::perms::owner_exec;
  fs::permissions(game_mods() / "Pack" / "y.dll", fs::perms::owner_read);
  for (const char* folder : {"Pack/Inner", "Pack", "Shut"}) {
    fs::permissions(game_mods() / folder, read_only);
  }
  // A folder set aside by a run that was killed, read-only marks and all.
  const fs::path left = home_.game_dir() / ".tarnwick-4999999-2.discard";
  write_tree(left, {{"Locked/old.dll", "old"}});
  fs::permissions(left / "Locked", read_only);
  give_to_unprivileged_user(home_.root());

  auto bridge = bridge_as_unprivileged_user();
  // Cleared at the start, before the first answer.
  ASSERT_TRUE(bridge->call("load_profiles").contains("ok"));
  EXPECT_FALSE(fs::exists(left));
  ASSERT_TRUE(bridge->call("switch_profile", {{"profileId", a}}).contains("ok"));
  Tree expected = {{"Mods", "<dir>"}};
  // Expected: "Mods" holding exactly the profile's copy, and nothing else beside it.
  for (const auto& [path, content] : snapshot(profile_mods(a))) expected["Mods/" + path] = content;
  EXPECT_EQ(snapshot(home_.game_dir()), expected);

  // What cannot go even so (a folder of another user inside) waits for the next start.
  if (::geteuid() != 0) return;
  fs::create_directory(game_mods() / "Root");
  write_file(game_mods() / "Root" / "r.dll", "r");
  ASSERT_TRUE(bridge->call("switch_profile", {{"profileId", a}}).contains("ok"));
  EXPECT_EQ(bridge->finish(), 0);
  auto left_over = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(home_.game_dir()))
      n += entry.path().filename().string().ends_with(".discard");
    return n;
  };
  EXPECT_EQ(left_over(), 1);
  Bridge next;
  EXPECT_TRUE(next.call("load_profiles").contains("ok"));
  EXPECT_EQ(left_over(), 0);
}

// The driver is killed either once Mods.bak appears (the copy is under way) or once the state
// names a, polling every 100 µs for at most 60 s. The next start must repair before answering.
// Profile B's folder was removed so that the final switch also covers a profile without one.
TEST_F(Profiles, SwitchKilledHalfWayIsRecoveredByTheNext) {
  const std::string a = create("A");
  const std::string no_folder = create("B");
  fs::remove_all(home_.app_dir() / "profiles" / no_folder);
  Tree profile;
  for (int i = 0; i < 4000; ++i)
    profile["Sub" + std::to_string(i % 40) + "/" + std::to_string(i)] = "x";
  write_tree(profile_mods(a), profile);
  const Tree earlier = {{"Mods", "<dir>"}, {"Mods/old.dll", "O"}};
  write_tree(home_.game_dir(), earlier);

  {
    Bridge doomed;
    doomed.send(1, "switch_profile", {{"profileId", a}});
    // Killed once the copy is under way, or else after the switch.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The search relies on "state.json" writing a space after the colon.
    const std::string active = "\"active_profile_id\": \"" + a + "\"";
    auto switched = [&] { return read_file(home_.state_file()).find(active) != std::string::npos; };
    while (!fs::exists(home_.game_dir() / "Mods.bak") && !switched() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::kill(doomed.pid(), SIGKILL);
  }
  // Read before the repair, so that it records what the kill left.
  const bool switched = stored_state()["active_profile_id"] == a;
  // The next start repairs what the kill left before it reads a request.
  Bridge next;
  EXPECT_EQ(next.call("load_profiles")["ok"]["active_profile_id"],
            stored_state()["active_profile_id"]);
  EXPECT_FALSE(fs::exists(home_.app_dir() / "switch.json"));
  // This was the first switch, so the game's earlier mods are kept as Mods.original.
  if (switched) {
    // The state names the new profile: its copy is whole, and the game's earlier mods are kept.
    EXPECT_EQ(snapshot(game_mods()), snapshot(profile_mods(a)));
    EXPECT_EQ(snapshot(home_.game_dir() / "Mods.original"), (Tree{{"old.dll", "O"}}));
  } else {
    EXPECT_EQ(snapshot(home_.game_dir()), earlier);
  }
  EXPECT_TRUE(next.call("switch_profile", {{"profileId", no_folder}}).contains("ok"));
}

// The profile is activated, but with no folder of its own its copy is not applied, and the game's
// Mods stay.
TEST_F(Profiles, SwitchToAProfileWithoutFolderLeavesTheGameModsAlone) {
  const std::string a = create("A");
  fs::remove_all(home_.app_dir() / "profiles" / a);
  write_tree(game_mods(), {{"keep.dll", "K"}});
  json answer = call("switch_profile", {{"profileId", a}});
  EXPECT_EQ(answer["ok"]["active_profile_id"], a);
  EXPECT_EQ(snapshot(home_.game_dir()), (Tree{{"Mods", "<dir>"}, {"Mods/keep.dll", "K"}}));
}

// Each case fails before any copying. The state file and the game folder must match their earlier
// form. Removing the data folder each round leaves only the case's own game tree; an empty tree
// means no game folder at all.
TEST_F(Profiles, SwitchFailuresBeforeTheCopyChangeNothing) {
  const std::string a = create("A");
  write_file(profile_mods(a) / "new.dll", "N");
  const std::string state_before = read_file(home_.state_file());
  struct Case {
    std::string name;
    Tree game;  // the game folder; none at all when empty
    std::string id;
    std::string err;  // exact, or "" for an I/O error's text
  };
  const Case cases[] = {
      {"unknown id", {{"Mods/x", "X"}}, "nope", not_found("nope")},
      {"no game folder", {}, a, kGameNotFound},
      {"backup is a file", {{"Mods/x", "X"}, {"Mods.bak", "file"}}, a, ""},
      {"Mods is a file", {{"Mods", "file"}}, a, ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(home_.data());
    if (!c.game.empty()) write_tree(home_.game_dir(), c.game);
    const Tree game_before = snapshot(home_.game_dir());
    json answer = call("switch_profile", {{"profileId", c.id}});
    ASSERT_TRUE(answer["err"].is_string()) << c.name << ": " << answer.dump();
    if (c.err.empty()) {
      // The text names the folder that is in the way.
      const std::string err = answer["err"];
      // I/O errors end in " (os error N)" and quote the game's Mods path.
      EXPECT_NE(err.find(" (os error "), std::string::npos) << c.name;
      EXPECT_NE(err.find("'" + game_mods().string() + "'"), std::string::npos) << err;
    } else {
      EXPECT_EQ(answer["err"], c.err) << c.name;
    }
    EXPECT_EQ(snapshot(home_.game_dir()), game_before) << c.name;
    EXPECT_EQ(read_file(home_.state_file()), state_before) << c.name;
  }
}

// Twenty good files at the top and twenty in Sub come before the bad entry, so the copy fails
// partway. The answer is an I/O error, and the game's old mods and the state are back as they
// were.
TEST_F(Profiles, SwitchWhoseCopyFailsBringsTheOldModsBack) {
  const std::string a = create("A");
  const Tree game = {{"Mods/SpaceCore/SpaceCore.dll", "core"},
                     {"Mods/SpaceCore/manifest.json", "{\"v\":1}"},
                     {"Mods/Other.dll", "other"},
                     {"Mods/Nested/Deep/x.txt", "x"}};
  struct Case {
    const char* name;
    void (*make_bad_entry)(const fs::path& dir);
  };
  const Case cases[] = {
      {"dangling link", [](const fs::path& dir) { fs::create_symlink(dir / "gone", dir / "bad"); }},
      {"fifo", [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "bad").c_str(), 0644), 0); }},
      {"link to a folder",
       [](const fs::path& dir) { fs::create_directory_symlink(dir.parent_path(), dir / "bad"); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(profile_mods(a));
    // Good files around the bad one, so that the copy has written part of the tree.
    Tree profile;
    for (int i = 0; i < 20; ++i) {
      profile["A" + std::to_string(i) + ".dll"] = "a";
      profile["Sub/B" + std::to_string(i) + ".dll"] = "b";
    }
    write_tree(profile_mods(a), profile);
    // The bad entry goes into Sub: a link to nothing, a fifo or a link to a folder.
    c.make_bad_entry(profile_mods(a) / "Sub");
    fs::remove_all(home_.data());
    write_tree(home_.game_dir(), game);
    const Tree game_before = snapshot(home_.game_dir());
    const std::string state_before = read_file(home_.state_file());

    json answer = call("switch_profile", {{"profileId", a}});
    ASSERT_TRUE(answer["err"].is_string()) << c.name << ": " << answer.dump();
    EXPECT_NE(answer["err"].get<std::string>().find(" (os error "), std::string::npos) << c.name;
    EXPECT_EQ(snapshot(home_.game_dir()), game_before) << c.name;
    EXPECT_EQ(read_file(home_.state_file()), state_before) << c.name;
  }
}

// An unreadable file in the profile, met as an unprivileged user, gives the bare OS text with no
// path (unlike the game-copy case above), and the game folder is unchanged.
TEST_F(Profiles, SwitchWhoseCopyMeetsAnUnreadableFile) {
  const std::string a = create("A");
  write_tree(profile_mods(a), {{"a.dll", "a"}, {"secret.dll", "s"}});
  const Tree game = {{"Mods/old.dll", "old"}};
  write_tree(home_.game_dir(), game);
  give_to_unprivileged_user(home_.root());
  fs::permissions(profile_mods(a) / "secret.dll", fs::perms::none);
  const Tree game_before = snapshot(home_.game_dir());
  // As a user, whom permissions bind.
  auto user = bridge_as_unprivileged_user();
  json answer = user->call("switch_profile", {{"profileId", a}});
  EXPECT_EQ(answer["err"], "Permission denied (os error 13)");
  EXPECT_EQ(snapshot(home_.game_dir()), game_before);
}

// With the program folder read-only, create, import and delete each fail with EACCES. The snapshot
// shows that none of them left a new profile folder or removed a's.
TEST_F(Profiles, ChangesInAReadOnlyProgramFolderLeaveNoFolderBehind) {
  const std::string a = create("A");
  give_to_unprivileged_user(home_.root());
  const Tree before = snapshot(home_.app_dir());
  // The profiles' folder stays writable; the program folder, where the state lives, is not.
  fs::permissions(home_.app_dir(), fs::perms::owner_read | fs::perms::owner_exec);
  auto user = bridge_as_unprivileged_user();
  const std::string profile = R"({"id": "x", "name": "Imported", "mods": []})";
  EXPECT_EQ(user->call("create_profile", {{"name", "B"}})["err"], "Permission denied (os error 13)");
  EXPECT_EQ(user->call("import_profile", {{"profileJson", profile}})["err"],
            "Permission denied (os error 13)");
  EXPECT_EQ(user->call("delete_profile", {{"profileId", a}})["err"],
            "Permission denied (os error 13)");
  fs::permissions(home_.app_dir(), fs::perms::owner_all);
  EXPECT_EQ(snapshot(home_.app_dir()), before);
}

// Starts a driver whose files may grow to `bytes` at most: writing more fails with the
// system's "File too large".
std::unique_ptr<Bridge> bridge_with_file_size_limit(rlim_t bytes) {
  // Only the soft limit is lowered. The driver started in between inherits it, and both settings
  // are restored for the test process afterwards.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = bytes;
  // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the driver.
  // The ignored disposition carries over into the driver.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &limited);
  auto bridge = std::make_unique<Bridge>();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  return bridge;
}

TEST_F(Profiles, StateWriteFailureAfterTheSwitchIsReported) {
  const std::string a = create("A");
  write_file(profile_mods(a) / "new.dll", "N");
  write_tree(game_mods(), {{"old.dll", "O"}});
  const std::string state_before = read_file(home_.state_file());

  // The limit equals the current state's size. Naming a profile active makes the state longer than
  // null, so the write after the copy fails.
  auto limited = bridge_with_file_size_limit(state_before.size());
  json answer = limited->call("switch_profile", {{"profileId", a}});
  EXPECT_EQ(answer["err"], "File too large (os error 27)");
  EXPECT_EQ(read_file(home_.state_file()), state_before);
  // The state still names the earlier profile, and so the game has its earlier mods again.
  EXPECT_EQ(snapshot(home_.game_dir()), (Tree{{"Mods", "<dir>"}, {"Mods/old.dll", "O"}}));
  // A new profile also lengthens the state, so create fails the same way.
  EXPECT_EQ(limited->call("create_profile", {{"name", "B"}})["err"],
            "File too large (os error 27)");
  // state.json, the lock file and "profiles": no temporary, no record of the switch.
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.app_dir()), {}), 3);
}

// A free name is kept. A taken one gets " (Imported)", then " (Imported 2)" and so on, counting
// past the numbers already listed whatever their order. "N (Imported)" alone does not block "N".
// The comparison is case-sensitive ("n (imported)" is no match). An imported "N (Imported)" gets a
// second suffix.
TEST_F(Profiles, ImportPicksAnUnusedName) {
  struct Case {
    std::vector<std::string> existing;
    std::string imported;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "N", "N"},
      {{"N"}, "N", "N (Imported)"},
      {{"N", "N (Imported)"}, "N", "N (Imported 2)"},
      {{"N (Imported 2)", "N", "N (Imported)"}, "N", "N (Imported 3)"},
      {{"N (Imported)"}, "N", "N"},
      {{"N", "n (imported)"}, "N", "N (Imported)"},
      {{"N (Imported)"}, "N (Imported)", "N (Imported) (Imported)"},
  };
  for (const Case& c : cases) {
    // Removed each round, so that only the case's names exist.
    fs::remove_all(home_.app_dir());
    for (const std::string& name : c.existing) create(name);
    const std::string text =
        json{{"id", "old"}, {"name", c.imported}, {"mods", json::array()}}.dump();
    json answer = call("import_profile", {{"profileJson", text}});
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    EXPECT_EQ(answer["ok"]["profiles"].back()["name"], c.expected) << c.imported;
  }
}

// The imported id is replaced by a new one, and the profile is not activated. Mods written as
// four-item arrays become objects with name, version, hash and file_name. Mods written as objects
// keep their extra keys, and the profile's own extra keys are kept. A folder is created for the
// new id.
TEST_F(Profiles, ImportTakesTheModsWithANewId) {
  const std::string a = create("A");
  const std::string text =
      R"({"mods": [["n1", "1.0", "h1", "f1.zip_extracted"],
                   {"name": "n2", "version": "2", "hash": "h2", "file_name": "f2", "x": 1}],
          "name": "Imported", "id": "11111111-1111-4111-8111-111111111111", "extra": [{}]})";
  json answer = call("import_profile", {{"profileJson", text}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const json& state = answer["ok"];
  EXPECT_EQ(state["active_profile_id"], nullptr);
  ASSERT_EQ(state["profiles"].size(), 2u);
  const json& imported = state["profiles"][1];
  EXPECT_NE(imported["id"], "11111111-1111-4111-8111-111111111111");
  EXPECT_NE(imported["id"], a);
  EXPECT_EQ(imported["name"], "Imported");
  // What a newer version wrote into the file comes along.
  EXPECT_EQ(imported["extra"], json::parse("[{}]"));
  EXPECT_EQ(
      imported["mods"],
      json::parse(R"([{"name":"n1","version":"1.0","hash":"h1","file_name":"f1.zip_extracted"},
                            {"name":"n2","version":"2","hash":"h2","file_name":"f2","x":1}])"));
  EXPECT_EQ(stored_state(), state);
  EXPECT_TRUE(fs::is_directory(profile_mods(imported["id"])));
}

// Each parse error gives its position, including a repeated "id" key, text after the object and an
// empty string. The state and the set of profile folders (only A's) stay as they were.
TEST_F(Profiles, ImportRefusesTextThatIsNoProfile) {
  create("A");
  const std::string state_before = read_file(home_.state_file());
  const std::string prefix = "Failed to parse profile configuration: ";
  struct Case {
    std::string text;
    std::string err;
  };
  const Case cases[] = {
      {R"({"name": "N", "mods": []})", prefix + "missing field `id` at line 1 column 25"},
      {R"({"id": 5, "name": "N", "mods": []})",
       prefix + "invalid type: integer `5`, expected a string at line 1 column 8"},
      {R"({"id": "a", "id": "b", "name": "N", "mods": []})",
       prefix + "duplicate field `id` at line 1 column 16"},
      {R"({"id": "a", "name": "N", "mods": []} x)",
       prefix + "trailing characters at line 1 column 38"},
      {"", prefix + "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call("import_profile", {{"profileJson", c.text}})["err"], c.err) << c.text;
  }
  EXPECT_EQ(read_file(home_.state_file()), state_before);
  EXPECT_EQ(std::distance(fs::directory_iterator(home_.app_dir() / "profiles"), {}), 1);
}

// Export pretty-prints with a two-space indent and keys in the order id, name, mods, and escapes
// the tab. Importing that text back gives a new id and " (Imported)", since the name is taken.
TEST_F(Profiles, ExportedFileImportsBack) {
  const std::string a = create("Tab\there");
  json answer = call("export_profile_config", {{"profileId", a}});
  EXPECT_EQ(answer["ok"],
            "{\n  \"id\": \"" + a + "\",\n  \"name\": \"Tab\\there\",\n  \"mods\": []\n}");
  answer = call("import_profile", {{"profileJson", answer["ok"]}});
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const json& copy = answer["ok"]["profiles"][1];
  EXPECT_NE(copy["id"], a);
  EXPECT_EQ(copy["name"], "Tab\there (Imported)");
  EXPECT_EQ(call("export_profile_config", {{"profileId", "x"}})["err"], not_found("x"));
}

// A state lacking "backend_url" cannot be read, so every change fails with the parse error and
// writes nothing. Export falls back to the default state, which lists no profile, so "a" is not
// found.
TEST_F(Profiles, UnreadableStateStopsEveryChange) {
  write_tree(home_.game_dir(), {{"Mods/x", "X"}});
  const std::string broken = R"({"profiles": [{"id": "a", "name": "A", "mods": []}]})";
  write_file(home_.state_file(), broken);
  const Tree before = snapshot(home_.root());
  const std::string profile = R"({"id": "a", "name": "A", "mods": []})";
  const std::pair<const char*, json> changes[] = {
      {"create_profile", {{"name", "B"}}},
      {"rename_profile", {{"profileId", "a"}, {"newName", "B"}}},
      {"delete_profile", {{"profileId", "a"}}},
      {"switch_profile", {{"profileId", "a"}}},
      {"import_profile", {{"profileJson", profile}}},
  };
  for (const auto& [cmd, args] : changes) {
    EXPECT_EQ(call(cmd, args)["err"],
              "Failed to read state.json: missing field `backend_url` at line 1 column 52")
        << cmd;
  }
  // Export reads the default state instead.
  EXPECT_EQ(call("export_profile_config", {{"profileId", "a"}})["err"], not_found("a"));
  // Only the lock file that every change takes is new.
  Tree after = snapshot(home_.root());
  // erase returning 1 shows that the lock file exists, and that it is the only new entry.
  EXPECT_EQ(after.erase("config/Fernhollow/state.lock"), 1u);
  EXPECT_EQ(after, before);
}

// "profiles" is a file, so creating any Mods folder fails with ENOTDIR. create and
// get_profile_mods_dir give the bare text, while import adds its prefix. The state is not written.
TEST_F(Profiles, ModsFolderThatCannotBeCreated) {
  create("A");
  // A file where the folder of every profile should be.
  fs::remove_all(home_.app_dir() / "profiles");
  write_file(home_.app_dir() / "profiles", "");
  const std::string state_before = read_file(home_.state_file());
  const std::string profile = R"({"id": "a", "name": "B", "mods": []})";
  const std::string io_text = "Not a directory (os error 20)";
  EXPECT_EQ(call("create_profile", {{"name", "B"}})["err"], io_text);
  EXPECT_EQ(call("import_profile", {{"profileJson", profile}})["err"],
            "Failed to create mods directory for profile: " + io_text);
  EXPECT_EQ(call("get_profile_mods_dir", {{"profileId", "a"}})["err"], io_text);
  EXPECT_EQ(read_file(home_.state_file()), state_before);
}

// The folder is made for an id that no profile lists, and no state file is written.
TEST_F(Profiles, ProfileModsDirIsCreatedForAnyId) {
  json answer = call("get_profile_mods_dir", {{"profileId", "unlisted"}});
  EXPECT_EQ(answer["ok"], profile_mods("unlisted").string());
  EXPECT_TRUE(fs::is_directory(profile_mods("unlisted")));
  EXPECT_FALSE(fs::exists(home_.state_file()));
}

// An id that climbs out, an absolute path, ".." or an id with a NUL is refused, and nothing is
// created anywhere under the home.
TEST_F(Profiles, ProfileModsDirCreatesNothingOutsideProfiles) {
  const std::string a = create("A");
  const Tree before = snapshot(home_.root());
  for (const std::string& id : std::vector<std::string>{
           "../../../escape", (home_.root() / "abs").string(), "..", a + '\0' + "x"}) {
    json answer = call("get_profile_mods_dir", {{"profileId", id}});
    EXPECT_TRUE(answer["err"].get<std::string>().starts_with("Invalid entry name")) << answer;
  }
  EXPECT_EQ(snapshot(home_.root()), before);
}

TEST_F(Profiles, SwitchRefusesAnIdHoldingNul) {
  const std::string a = create("A");
  write_file(profile_mods(a) / "a.dll", "A");
  fs::create_directories(game_mods());
  write_file(game_mods() / "old.dll", "O");
  // A state saved with such an id must not apply the profile that its first part names.
  json state = stored_state();
  state["profiles"].push_back({{"id", a + '\0'}, {"name", "B"}, {"mods", json::array()}});
  ASSERT_EQ(call("save_state_cmd", {{"state", state}})["ok"], nullptr);
  const Tree before = snapshot(home_.root());
  EXPECT_TRUE(
      call("switch_profile", {{"profileId", a + '\0'}})["err"].get<std::string>().starts_with(
          "Invalid entry name"));
  EXPECT_EQ(snapshot(home_.root()), before);
}

// XDG_CONFIG_HOME holds a byte that is not valid UTF-8, and the driver inherits it. The folder is
// still created, but the path cannot be returned as text, so the answer is an error.
TEST(ProfileModsDir, PathThatIsNoUnicode) {
  TempHome home;
  const fs::path config = home.root() / "conf\xFF";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Bridge bridge;
  EXPECT_EQ(bridge.call("get_profile_mods_dir", {{"profileId", "p"}})["err"],
            "Invalid path encoding");
  EXPECT_TRUE(fs::is_directory(config / "Fernhollow" / "profiles" / "p" / "Mods"));
}

}  // namespace
// Ten rounds kill the driver 0, 2, ..., 18 ms after queueing a delete and an import of 2000 files'
// worth of profile. After the next start, the folders under "profiles" must be exactly the listed
// ids. A profile that survives must be whole.
TEST_F(Profiles, DeleteAndImportKilledAtAnyMomentLeaveAProfileWholeOrNotAtAll) {
  Tree files;
  for (int i = 0; i < 2000; ++i) files["Sub" + std::to_string(i % 20) + "/" + std::to_string(i)] = "x";
  const std::string imported = R"({"id": "x", "name": "Imported", "mods": []})";
  for (int round = 0; round < 10; ++round) {
    fs::remove_all(home_.app_dir());
    const std::string a = create("A");
    write_tree(profile_mods(a), files);
    const Tree whole = snapshot(profile_mods(a));
    {
      Bridge doomed;
      doomed.send(1, "delete_profile", {{"profileId", a}});
      doomed.send(2, "import_profile", {{"profileJson", imported}});
      // The growing delay moves the kill across the delete and the import.
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * round));
      ::kill(doomed.pid(), SIGKILL);
    }
    Bridge next;
    const json state = next.call("load_profiles")["ok"];
    std::set<std::string> listed;
    for (const json& profile : state["profiles"]) listed.insert(profile["id"]);
    std::set<std::string> folders;
    for (const auto& entry : fs::directory_iterator(home_.app_dir() / "profiles")) {
      folders.insert(entry.path().filename().string());
    }
    EXPECT_EQ(folders, listed) << "round " << round;
    if (listed.contains(a)) {
      EXPECT_EQ(snapshot(profile_mods(a)), whole) << "round " << round;
    }
  }
}

}  // namespace tarnwick::testing
