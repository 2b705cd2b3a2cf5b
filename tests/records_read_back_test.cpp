// The program's own records read back as untrusted input: a journal of a change, the records
// that the previous version left, the lock file; and the one rule for a profile id.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/change.hpp"
#include "commands/paths.hpp"
#include "commands/profiles.hpp"
#include "commands/state_store.hpp"
#include "commands/texts.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kA = "0f8c2a9e-4b1d-4c3e-9a6f-1d2e3f4a5b6c";

// The user's own files beside the program's folders: what a damaged record could name.
struct UsersFiles {
  explicit UsersFiles(const TempHome& home) : docs(home.root() / "Documents") {
    write_tree(docs, {{"Photos/cat.jpg", "meow"},
                      {"Photos.bak/dog.jpg", "woof"},
                      {"Taxes/2026.pdf", "owed"}});
    fs::permissions(docs / "Taxes", fs::perms::owner_read | fs::perms::owner_exec);
    before = snapshot(docs);
  }
  ~UsersFiles() { fs::permissions(docs / "Taxes", fs::perms::owner_all); }
  fs::path docs;
  Tree before;
};

// Saves a state with kA as its only and active profile, then puts the same a.dll in that profile's
// Mods folder and in the game's Mods folder. An ASSERT failing here returns only from this helper,
// not from the calling test.
void prepare_profile(const TempHome& home) {
  AppState state = default_app_state();
  state.profiles = {Profile{kA, "A", {}}};
  state.active_profile_id = kA;
  ASSERT_TRUE(save_state(home.app_dir(), state));
  write_tree(home.app_dir() / "profiles" / kA / "Mods", {{"a.dll", "A"}});
  write_tree(home.game_dir() / "Mods", {{"a.dll", "A"}});
}

// Each case runs in a fresh home. It plants one hand-written record, then starts a Bridge and
// checks four things: load_profiles succeeds, the user's files and the game folder are unchanged,
// the record is renamed to ".damaged" with its bytes intact, and switching and creating profiles
// still work afterwards.
TEST(RecordsReadBack, ARecordNamingPathsOutsideTheProgramsPlacesIsSetAsideUnobeyed) {
  struct Case {
    std::string name;
    std::string file;  // in the program folder
    // Called twice per case, once to write the record and once to check the ".damaged" copy, so it
    // must return the same text for the same docs and home.
    std::function<std::string(const fs::path& docs, const TempHome&)> text;
  };
  // Five cases: three journals (a staged move, a committed one, and one that is not JSON), then
  // one placements record and one switch record from the previous version.
  const Case cases[] = {
      {"journal: a move of the user's folder, never committed",
       "journal.json",
       [](const fs::path& docs, const TempHome& home) {
         // Taking it back would remove the target and rename the "earlier" entry over it.
         return json{{"commit_file", (home.app_dir() / "state.json.4999999.1.tmp").string()},
                     {"state_sha256", nullptr},
                     {"moves",
                      {{{"target", (docs / "Photos").string()},
                        {"staged", (docs / ".tarnwick-4999999-1.unpack").string()},
                        {"had_earlier", true},
                        {"aside", (docs / "Taxes").string()}}}},
                     {"made_folders", json::array()},
                     {"own_folders", json::array()}}
             .dump();
       }},
      {"journal: committed, with the user's folders set aside",
       "journal.json",
       [](const fs::path& docs, const TempHome&) {
         // Finishing would remove what waits aside.
         return json{{"commit_file", (docs / "state.json.4999999.1.tmp").string()},
                     {"state_sha256", nullptr},
                     {"moves",
                      {{{"target", (docs / "Photos.bak").string()},
                        {"had_earlier", true},
                        {"aside", (docs / "Taxes").string()}}}},
                     {"made_folders", json::array()},
                     {"own_folders", {(docs / "Photos").string()}}}
             .dump();
       }},
      {"journal: not JSON", "journal.json", [](const fs::path&, const TempHome&) { return "{"; }},
      {"the previous version's placements",
       "placements.json",
       [](const fs::path& docs, const TempHome&) {
         return json{{"state_temporary", "/nowhere/state.json.1.1.tmp"},
                     {"placements",
                      {{{"target", (docs / "Photos").string()},
                        {"aside", (docs / "Taxes").string()},
                        {"had_earlier", true}}}}}
             .dump();
       }},
      {"the previous version's switch",
       "switch.json",
       [](const fs::path& docs, const TempHome&) {
         // Its repair would remove "Photos" and rename "Photos.bak" over it.
         return json{{"game_mods", (docs / "Photos").string()},
                     {"from", kA},
                     {"to", "other"},
                     {"pid", 4999999}}
             .dump();
       }},
  };
  for (const Case& c : cases) {
    TempHome home;
    prepare_profile(home);
    UsersFiles users(home);
    // Written after prepare_profile, so the saved state is valid and this record is the only
    // damaged input.
    write_file(home.app_dir() / c.file, c.text(users.docs, home));
    // Taken once the record is in place, so any change made while loading, settling or switching
    // shows up here.
    const Tree game_before = snapshot(home.game_dir());
    Bridge next;
    // ASSERT rather than EXPECT, because the file and snapshot checks below mean nothing if
    // loading failed.
    ASSERT_TRUE(next.call("load_profiles").contains("ok")) << c.name;
    EXPECT_EQ(snapshot(users.docs), users.before) << c.name;
    EXPECT_EQ(snapshot(home.game_dir()), game_before) << c.name;
    // Kept aside for the user to look at, and in nobody's way.
    EXPECT_FALSE(fs::exists(home.app_dir() / c.file)) << c.name;
    // The ".damaged" file must hold exactly the text that was written, compared by calling text
    // again with the same arguments.
    EXPECT_EQ(read_file(home.app_dir() / (c.file + ".damaged")), c.text(users.docs, home))
        << c.name;
    // These show that the record set aside no longer blocks later changes to the state.
    EXPECT_TRUE(next.call("switch_profile", {{"profileId", kA}}).contains("ok")) << c.name;
    EXPECT_TRUE(next.call("create_profile", {{"name", "B"}}).contains("ok")) << c.name;
  }
}

// Covers three cases in turn: a journal that is a folder, a second journal arriving while the
// first ".damaged" name is taken, and a lock file that is a symbolic link.
TEST(RecordsReadBack, DamagedRecordsGetTextsThatNameTheFile) {
  TempHome home;
  prepare_profile(home);
  StateStore store(home.app_dir());
  const fs::path journal = home.app_dir() / "journal.json";

  // A journal that is a folder is set aside, and the change goes on.
  fs::create_directories(journal / "inner");
  // The outcome stays ok despite the damage. Its text names both the journal's path and where it
  // went, plus the system's error text for reading it.
  LeftoverOutcome outcome = settle_leftover_journal(store.places());
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text,
            texts::journal_set_aside(journal.string(), journal.string() + ".damaged",
                                     "Is a directory (os error 21)"));
  // The whole folder, with its inner entry, now sits under the ".damaged" name.
  EXPECT_TRUE(fs::is_directory(home.app_dir() / "journal.json.damaged" / "inner"));
  // A second damaged one does not take the first one's place.
  write_file(journal, "[]");
  outcome = settle_leftover_journal(store.places());
  // Dereferences outcome.text without a check, so a missing text would crash rather than fail
  // cleanly.
  EXPECT_NE(outcome.text->find("journal.json.damaged-2"), std::string::npos) << *outcome.text;
  EXPECT_TRUE(create_profile(store, "B"));

  // A lock file that is a link.
  const fs::path lock = home.app_dir() / "state.lock";
  // The existing lock file is replaced by a link to a path under the temporary root.
  fs::remove(lock);
  fs::create_symlink(home.root() / "elsewhere", lock);
  // The expected refusal carries the system's link-loop error and the lock path, rather than any
  // result of using the link's target.
  EXPECT_EQ(create_profile(store, "C"),
            std::unexpected(texts::lock_file_unusable(
                lock.string(), "Too many levels of symbolic links (os error 40)")));
  fs::remove(lock);
  // With the link gone, the store can make its own lock file again.
  EXPECT_TRUE(create_profile(store, "C"));
}

// The child process holds the lock while the parent's store waits for a fixed 300 ms, gives up,
// and leaves the state file untouched.
TEST(RecordsReadBack, AnotherProcessHoldingTheLockIsWaitedForAStatedTime) {
  TempHome home;
  prepare_profile(home);
  const fs::path lock = home.app_dir() / "state.lock";
  // Lets the parent block until the child really holds the lock; otherwise create_profile could
  // take it first and succeed.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child opens or creates the lock file, takes an exclusive flock, writes one byte and stops
  // itself with SIGSTOP, so it keeps the lock without exiting. _exit skips the exit handlers it
  // inherited from the parent.
  const pid_t holder = ::fork();
  if (holder == 0) {
    // Takes the lock, says so, and stops as a hung program would.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ::flock(fd, LOCK_EX);
    (void)!::write(ready[1], "1", 1);
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  char byte;
  // Returns only after the child has written its byte, which it does after flock returned.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const std::string state_before = read_file(home.state_file());
  // 300 ms bounds how long create_profile waits for the lock before returning
  // another_instance_busy naming the program folder.
  StateStore store(home.app_dir(), std::chrono::milliseconds(300));
  EXPECT_EQ(create_profile(store, "B"),
            std::unexpected(texts::another_instance_busy(home.app_dir().string())));
  EXPECT_EQ(read_file(home.state_file()), state_before);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // After SIGKILL and waitpid the child's descriptors are closed, which releases its flock, so
  // this call can take the lock.
  EXPECT_TRUE(create_profile(store, "B"));
  ::close(ready[0]);
  ::close(ready[1]);
}

// The state file itself lists a profile id that climbs out of "profiles". Every command that
// builds a path from a profile id must refuse it with check_entry_name's own text and write
// nothing anywhere under the root.
TEST(RecordsReadBack, EveryCommandThatMakesAPathOfAProfileIdRefusesTheSameIds) {
  TempHome home;
  // The state itself lists a profile whose id climbs out of "profiles".
  const std::string bad = "../../outside";
  write_file(home.state_file(), json{{"active_profile_id", bad},
                                     {"profiles", {{{"id", bad}, {"name", "Evil"}, {"mods", {mod_ref("h", "x.dll")}}}}},
                                     {"backend_url", "http://127.0.0.1:5000"}}
                                    .dump());
  // Plants a Mods folder with x.dll in a place such an id could lead to.
  write_tree(home.config() / "outside" / "Mods", {{"x.dll", "outside"}});
  write_tree(home.game_dir() / "Mods", {{"g.dll", "G"}});
  // The snapshot covers the whole root, so a write to the user's, the game's or the planted folder
  // would fail the check.
  const Tree before = snapshot(home.root());
  // Taking the expected text from check_entry_name ties every command to that one rule; .error()
  // assumes the id is rejected.
  const std::string refusal = check_entry_name(bad).error();
  struct Case {
    const char* cmd;
    json args;
  };
  const Case cases[] = {
      {"switch_profile", {{"profileId", bad}}},
      {"delete_profile", {{"profileId", bad}}},
      {"get_profile_mods_dir", {{"profileId", bad}}},
      {"remove_mod_from_profile", {{"profileId", bad}, {"modHash", "h"}}},
      {"install_mod_to_profile",
       {{"profileId", bad}, {"fileName", "y.dll"}, {"modBytes", json::array({1})}, {"modRef", mod_ref("h2", "y.dll")}}},
      {"download_mod_to_profile",
       {{"profileId", bad}, {"url", "http://127.0.0.1:1/y.dll"}, {"fileName", "y.dll"}, {"modRef", mod_ref("h2", "y.dll")}}},
  };
  Bridge bridge;
  for (const Case& c : cases) {
    // value("err", "") yields an empty string when there is no "err" key, so a command that
    // succeeds fails this comparison.
    EXPECT_EQ(bridge.call(c.cmd, c.args).value("err", ""), refusal) << c.cmd;
    EXPECT_EQ(snapshot(home.root()), before) << c.cmd;
  }
  // This command is checked only for answering false. x.dll does exist in the planted folder under
  // the hash given, so a true answer would show the id had been followed there.
  EXPECT_EQ(bridge.call("is_mod_file_present",
                        {{"profileId", bad}, {"fileName", "x.dll"}, {"expectedHash", "h"}})["ok"],
            false);
}

}  // namespace
}  // namespace tarnwick::testing
