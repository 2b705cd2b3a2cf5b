// Kills and faults step by step. Each row is a command (or a short run of them) that changes the
// program's or the game's folders, the loader's install included. The preloaded counter numbers
// the driver's calls that change a file; for every N in turn until the command ends undisturbed,
// a new driver runs the row and is either killed right after its N-th call or has that call fail
// (EIO or ENOSPC once, EIO twice in a row, EIO for every call from N on) with the process alive.
// Without the sweeps that try again, the program ends right after the error: the restart sees
// what the failed command left.
// Then:
// - a command that answered ok has changed the disk whole: the row's check passes on the state
//   it wrote, before any restart;
// - in the sweeps that try again, after an error the row's next command is sent to the same
//   driver, as a user would; after a single fault it answers ok and changes the disk whole;
// - a new driver starts (and repairs what the first one left), and the disk is what the state
//   names: every entry whole, nothing unlisted, nothing half;
// - the row's next command answers ok and leaves the disk whole too, and so does a later start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "commands/state_store.hpp"
#include "http_server.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kA = "0f8c2a9e-4b1d-4c3e-9a6f-1d2e3f4a5b6c";
const std::string kB = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";

// How a driver is disturbed at its N-th change of a file.
struct Disturbance {
  const char* name;
  const char* fail_errno;    // none: killed right after the call
  const char* fail_calls;    // "1", "2" or "all"
  bool tried_again = false;  // after an error, the user tries again before the program ends
};

const Disturbance kDisturbances[] = {
    {"killed", nullptr, nullptr},
    {"EIO_once", "EIO", "1"},
    {"ENOSPC_once", "ENOSPC", "1"},
    {"EIO_twice", "EIO", "2"},
    {"EIO_from_then_on", "EIO", "all"},
    {"EIO_once_tried_again", "EIO", "1", true},
    {"EIO_twice_tried_again", "EIO", "2", true},
};

void PrintTo(const Disturbance& d, std::ostream* out) { *out << d.name; }

// Under the sanitizers a driver is several times slower: there the faults are tried at every
// third step only (kills still at every step), each sweep starting at another of the three, so
// that together they still reach every step.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kFaultStride = 3;
#else
constexpr long kFaultStride = 1;
#endif

// A driver with the preloaded counter set for `d` at `step`; a fault leaves the file `mark`.
std::unique_ptr<Bridge> disturbed_bridge(const Disturbance& d, long step, const fs::path& mark) {
  std::vector<std::pair<const char*, std::string>> vars = {{"LD_PRELOAD", TARNWICK_KILL_STEP_PATH}};
  if (d.fail_errno) {
    vars.insert(vars.end(), {{"TARNWICK_FAIL_AT_STEP", std::to_string(step)},
                             {"TARNWICK_FAIL_ERRNO", d.fail_errno},
                             {"TARNWICK_FAIL_CALLS", d.fail_calls},
                             {"TARNWICK_FAIL_MARK", mark.string()}});
  } else {
    vars.emplace_back("TARNWICK_KILL_AFTER_STEP", std::to_string(step));
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string saved_asan = asan ? asan : "";
  // The sanitizers' runtime wants to come first; the counter does not mind.
  vars.emplace_back("ASAN_OPTIONS", saved_asan + (asan ? ":" : "") + "verify_asan_link_order=0");
  for (const auto& [name, value] : vars) ::setenv(name, value.c_str(), 1);
  auto bridge = std::make_unique<Bridge>();
  for (const auto& [name, value] : vars) ::unsetenv(name);
  if (asan) ::setenv("ASAN_OPTIONS", saved_asan.c_str(), 1);
  return bridge;
}

struct Request {
  std::string cmd;
  json args;
};

// Sends the requests one after the other, each once the one before is answered, and stops at
// the first error. Gives the last answer, or none when the driver ended or fell silent first.
std::optional<json> send_all(Bridge& bridge, const std::vector<Request>& requests,
                             int first_id = 1) {
  std::optional<json> answer;
  int id = first_id - 1;
  for (const Request& request : requests) {
    answer.reset();
    try {
      bridge.send(++id, request.cmd, request.args);
    } catch (const std::runtime_error&) {
      return std::nullopt;  // the driver is gone
    }
    // Progress events come before the answer.
    while (auto line = bridge.next_raw_line(std::chrono::seconds(120))) {
      json parsed = json::parse(*line);
      if (parsed.contains("event")) continue;
      answer = std::move(parsed);
      break;
    }
    if (!answer || !answer->contains("ok")) return answer;
  }
  return answer;
}

// What a check is told: the run and the moment, and whether a start has settled the run since.
// Until then a command that answered ok may have left its own leftovers of a clean-up that
// failed after the change was made, under the program's temporary names or named by a record
// it kept; the next start removes them.
struct Look {
  std::string where;
  bool settled;
};

std::ostream& operator<<(std::ostream& out, const Look& look) { return out << look.where; }

struct Scenario {
  std::string name;
  std::function<void(TempHome&)> prepare;  // the folders and the state before the command
  std::vector<Request> requests;
  // The disk against the state that "state.json" holds.
  std::function<void(const TempHome&, const AppState&, const Look&)> check;
  std::vector<Request> next = {};  // the next command; none: the requests once more
};

// The disk against "state.json" (and against the answer, when it carries a state).
void check_disk(const Scenario& s, const TempHome& home, const Look& where,
                const std::optional<json>& answer = std::nullopt) {
  auto state = load_state(home.app_dir());
  ASSERT_TRUE(state) << where << ": " << state.error();
  if (answer && answer->contains("ok") && answer->at("ok").is_object() &&
      answer->at("ok").contains("profiles")) {
    auto answered = app_state_from_json_value(answer->at("ok"));
    ASSERT_TRUE(answered) << where << ": " << answered.error();
    EXPECT_EQ(answered->profiles, state->profiles) << where << ": the answer is not the state";
    EXPECT_EQ(answered->active_profile_id, state->active_profile_id) << where;
  }
  s.check(home, *state, where);
}

// How many failures the running test has recorded.
int failures_so_far() {
  const ::testing::TestResult* result =
      ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    failed += result->GetTestPartResult(i).failed();
  }
  return failed;
}

// Whether the driver's start went well: it answers load_profiles.
bool loads(Bridge& bridge, const std::string& where) {
  const json loaded = bridge.call("load_profiles");
  if (!loaded.contains("ok")) ADD_FAILURE() << where << ": " << loaded;
  return loaded.contains("ok");
}

// One disturbed run at `step` (a faulted one tried again in the same driver after an error),
// then the restart, the next command and a later start. True when the run ended undisturbed,
// the step lying past the command's last call.
bool run_disturbed(const Scenario& s, const Disturbance& d, long step) {
  const int failures = failures_so_far();
  TempHome home;
  s.prepare(home);
  if (::testing::Test::HasFatalFailure()) return true;
  const fs::path mark = home.root() / "fault-mark";
  const std::string where = s.name + ", " + d.name + " at step " + std::to_string(step);
  const std::vector<Request>& next_requests = s.next.empty() ? s.requests : s.next;
  bool disturbed = false;
  {
    auto bridge = disturbed_bridge(d, step, mark);
    const std::optional<json> answer = send_all(*bridge, s.requests);
    disturbed = d.fail_errno ? fs::exists(mark) : !answer;
    if (d.fail_errno) {
      // The process lives on, so it answers every request it was sent.
      EXPECT_TRUE(answer) << where << ": the driver gave no answer";
    }
    if (!disturbed) {
      EXPECT_TRUE(answer && answer->contains("ok")) << where << ": " << answer.value_or("none");
    }
    if (answer && answer->contains("ok")) {
      // Undisturbed, the command leaves nothing behind for the next start.
      check_disk(s, home, {where + ", as answered", !disturbed}, answer);
    } else if (answer && d.tried_again) {
      // The user tries again in the same session. After a single fault nothing fails any more.
      const std::optional<json> retried = send_all(*bridge, next_requests, 100);
      if (std::string_view(d.fail_calls) == "1") {
        EXPECT_TRUE(retried && retried->contains("ok"))
            << where << ", tried again: " << retried.value_or("none");
      }
      if (retried && retried->contains("ok")) {
        check_disk(s, home, {where + ", tried again", false}, retried);
      }
    }
  }  // the driver is stopped here, if still running
  if (!disturbed || failures_so_far() > failures) return !disturbed;
  {
    // The next start repairs what the disturbed driver left.
    Bridge next;
    if (!loads(next, where + ", after a restart")) return false;
    check_disk(s, home, {where + ", after a restart", true});
    if (failures_so_far() > failures) return false;
    const std::optional<json> again = send_all(next, next_requests);
    EXPECT_TRUE(again && again->contains("ok"))
        << where << ", the next command: " << again.value_or("none");
    check_disk(s, home, {where + ", after the next command", true}, again);
  }
  if (failures_so_far() > failures) return false;
  // What the next command finished stays so at a later start.
  Bridge later;
  if (loads(later, where + ", at a later start")) {
    check_disk(s, home, {where + ", at a later start", true});
  }
  return false;
}

// Runs the scenario disturbed at step 1, 2, … until it ends undisturbed. Stops at the first
// step that fails, unless TARNWICK_TEST_EVERY_STEP is set: then it goes on and lists them all.
void disturb_at_every_step(const Disturbance& d, const Scenario& s) {
  const bool every = std::getenv("TARNWICK_TEST_EVERY_STEP") != nullptr;
  const long stride = d.fail_errno ? kFaultStride : 1;
  const long sweep = std::ranges::find(kDisturbances, std::string_view(d.name),
                                       [](const Disturbance& e) { return e.name; }) -
                     std::begin(kDisturbances);
  std::vector<long> failed;
  long step = 1 + sweep % stride;
  for (;; step += stride) {
    ASSERT_LT(step, 5000) << s.name << ": the command never ended";
    const int failures = failures_so_far();
    const bool ended = run_disturbed(s, d, step);
    if (failures_so_far() > failures) {
      failed.push_back(step);
      if (!every) break;
    }
    if (ended) break;
  }
  if (!failed.empty()) {
    std::string steps;
    for (long n : failed) steps += (steps.empty() ? "" : " ") + std::to_string(n);
    ADD_FAILURE() << s.name << ", " << d.name << ": failed at step(s) " << steps
                  << (every ? "; the command ends undisturbed at step " + std::to_string(step)
                            : "; the later steps were not tried");
    return;
  }
  // A counter that never stops or fails anything would let every row pass untried.
  EXPECT_GT(step, 1) << s.name << ", " << d.name << ": the command was never disturbed";
  ::testing::Test::RecordProperty("steps", static_cast<int>(step));
}

fs::path mods_of(const TempHome& home, const std::string& id) {
  return home.app_dir() / "profiles" / id / "Mods";
}

// The names in `dir`, but for the program's leftovers under its temporary names while they may
// still be there.
std::set<std::string> names_in(const fs::path& dir, const Look& look) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (look.settled || !name.starts_with(".tarnwick-")) names.insert(name);
  }
  return names;
}

// The entry at `path`: a folder's tree, or a file's content under ".".
Tree entry_at(const fs::path& path) {
  if (fs::is_directory(path)) return snapshot(path);
  return {{".", read_file(path)}};
}

// Runs the requests in a driver of its own, undisturbed; each must answer ok.
void run_undisturbed(const std::vector<Request>& requests) {
  Bridge bridge;
  const std::optional<json> answer = send_all(bridge, requests);
  ASSERT_TRUE(answer && answer->contains("ok")) << answer.value_or("none");
}

AppState two_profiles(std::optional<std::string> active, std::vector<ModRef> extra = {}) {
  AppState state = default_app_state();
  state.active_profile_id = std::move(active);
  std::vector<ModRef> mods = {*mod_ref_from_json_value(mod_ref("h0", "old.dll"))};
  mods.insert(mods.end(), extra.begin(), extra.end());
  state.profiles = {Profile{kA, "A", mods}, Profile{kB, "B", {}}};
  return state;
}

// A's "Mods" holds old.dll, B's three files; the game holds A's copy.
void prepare_two_profiles(TempHome& home, const std::optional<std::string>& active) {
  ASSERT_TRUE(save_state(home.app_dir(), two_profiles(active)));
  write_tree(mods_of(home, kA), {{"old.dll", "O"}});
  write_tree(mods_of(home, kB), {{"b1.dll", "1"}, {"Pack/b2.txt", "2"}, {"Pack/Sub/b3", "3"}});
  write_tree(home.game_dir() / "Mods", {{"old.dll", "O"}});
}

// Profile A, the active one, lists exactly the entries of its "Mods" folder and of the game's,
// old.dll among them; each listed entry that `whole` names is that content in both places.
void check_listed(const TempHome& home, const AppState& state, const Look& where,
                  const std::map<std::string, Tree>& whole) {
  std::set<std::string> listed;
  for (const ModRef& mod : state.profiles.at(0).mods) listed.insert(mod.file_name);
  EXPECT_TRUE(listed.contains("old.dll")) << where;
  for (const fs::path& mods : {mods_of(home, kA), home.game_dir() / "Mods"}) {
    EXPECT_EQ(names_in(mods, where), listed) << where << " in " << mods;
    for (const auto& [name, content] : whole) {
      if (listed.contains(name) && fs::exists(mods / name)) {
        EXPECT_EQ(entry_at(mods / name), content) << where << ": " << mods / name;
      }
    }
  }
}

// Every listed profile has its whole folder, and no other folder is there.
void check_profiles(const TempHome& home, const AppState& state, const Look& where) {
  std::set<std::string> listed;
  for (const Profile& profile : state.profiles) listed.insert(profile.id);
  EXPECT_EQ(names_in(home.app_dir() / "profiles", where), listed) << where;
  if (listed.contains(kB)) {
    EXPECT_EQ(names_in(mods_of(home, kB), where).size(), 2u) << where;
  }
}

Request install(const std::string& hash, const std::string& file_name, const std::string& zip) {
  return {"install_mod_to_profile",
          {{"profileId", kA},
           {"fileName", file_name},
           {"modBytes", byte_list(zip)},
           {"modRef", mod_ref(hash, file_name)}}};
}

Request remove_mod(const std::string& hash) {
  return {"remove_mod_from_profile", {{"profileId", kA}, {"modHash", hash}}};
}

// The counter itself, on a shell that creates four files: which of them it kills or fails, and
// the errno that the failed ones give.
TEST(StepCounter, KillsOrFailsTheNthCall) {
  struct Case {
    std::string settings;
    std::set<std::string> left;
    std::string said;
  };
  const Case cases[] = {
      {"", {"f1", "f2", "f3", "f4"}, ""},
      {"TARNWICK_KILL_AFTER_STEP=2", {"f1", "f2"}, "status 137"},
      {"TARNWICK_FAIL_AT_STEP=2", {"f1", "f3", "f4"}, "Input/output error"},
      {"TARNWICK_FAIL_AT_STEP=2 TARNWICK_FAIL_ERRNO=ENOSPC TARNWICK_FAIL_CALLS=2",
       {"f1", "f4"},
       "No space left on device"},
      {"TARNWICK_FAIL_AT_STEP=2 TARNWICK_FAIL_ERRNO=EACCES TARNWICK_FAIL_CALLS=all",
       {"f1"},
       "Permission denied"},
  };
  for (const Case& c : cases) {
    TempHome home;
    const fs::path dir = home.root() / "files";
    fs::create_directories(dir);
    // The shell's messages go through a pipe, which the counter does not count.
    const std::string command = "cd '" + dir.string() + "' && (LD_PRELOAD='" +
                                TARNWICK_KILL_STEP_PATH + "' TARNWICK_FAIL_MARK='" +
                                (home.root() / "mark").string() + "' " + c.settings +
                                " sh -c 'true > f1; true > f2; true > f3; true > f4' 2>&1; " +
                                "echo status $?) | cat > ../said";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(names_in(dir, {"", true}), c.left) << c.settings;
    const std::string said = read_file(home.root() / "said");
    EXPECT_NE(said.find(c.said), std::string::npos) << c.settings << ": " << said;
    EXPECT_EQ(fs::exists(home.root() / "mark"), c.settings.find("FAIL") != std::string::npos)
        << c.settings;
  }
}

class KillSteps : public ::testing::TestWithParam<Disturbance> {
 protected:
  void disturb_at_every_step(const Scenario& s) const {
    tarnwick::testing::disturb_at_every_step(GetParam(), s);
  }
};

TEST_P(KillSteps, AnInstallWithUnpackIntoTheActiveProfile) {
  const std::string zip = make_zip({{"Pack/a.dll", "A"}, {"Pack/b.txt", "B"}, {"c.json", "{}"}});
  const Tree unpacked = {
      {"Pack", "<dir>"}, {"Pack/a.dll", "A"}, {"Pack/b.txt", "B"}, {"c.json", "{}"}};
  disturb_at_every_step({
      "install",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      {install("h1", "New.zip", zip)},
      [&](const TempHome& home, const AppState& state, const Look& where) {
        check_listed(home, state, where,
                     {{"old.dll", {{".", "O"}}}, {"New.zip_extracted", unpacked}});
      },
  });
}

TEST_P(KillSteps, ADownloadIntoTheActiveProfile) {
  WebServer web;
  const std::string body(200'000, 'm');
  web.serve("/m", body);
  disturb_at_every_step({
      "download",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      {{"download_mod_to_profile",
        {{"profileId", kA},
         {"url", web.url("/m")},
         {"fileName", "new.dll"},
         {"modRef", mod_ref("h1", "new.dll")}}}},
      [&](const TempHome& home, const AppState& state, const Look& where) {
        check_listed(home, state, where, {{"old.dll", {{".", "O"}}}, {"new.dll", {{".", body}}}});
      },
  });
}

// A folder mod of the active profile is removed from the profile and from the game.
TEST_P(KillSteps, ARemovalFromTheActiveProfile) {
  const Tree pack = {{"Pack.dll", "P"},
                     {"assets", "<dir>"},
                     {"assets/a.png", "a"},
                     {"assets/b.png", "b"},
                     {"manifest.json", "{}"}};
  disturb_at_every_step({
      "remove",
      [&](TempHome& home) {
        ASSERT_TRUE(save_state(
            home.app_dir(), two_profiles(kA, {*mod_ref_from_json_value(mod_ref("h2", "Pack"))})));
        write_tree(mods_of(home, kB), {{"b1.dll", "1"}, {"Pack/b2.txt", "2"}});
        for (const fs::path& mods : {mods_of(home, kA), home.game_dir() / "Mods"}) {
          write_tree(mods, {{"old.dll", "O"}});
          write_tree(mods / "Pack", pack);
        }
      },
      {remove_mod("h2")},
      [&](const TempHome& home, const AppState& state, const Look& where) {
        check_listed(home, state, where, {{"old.dll", {{".", "O"}}}, {"Pack", pack}});
      },
  });
}

// Two archives under the same file name, then the first one's removal: what the state still
// lists must still be on the disk.
TEST_P(KillSteps, ASecondVersionUnderTheSameNameThenTheFirstRemoved) {
  const Tree v1_files = {{"FarmhouseFix/FarmhouseFix.dll", "v1"},
                         {"FarmhouseFix/manifest.json", R"({"Version": "1.0.0"})"}};
  const Tree v2_files = {{"FarmhouseFix/FarmhouseFix.dll", "v2"},
                         {"FarmhouseFix/manifest.json", R"({"Version": "2.0.0"})"}};
  auto zip_of = [](const Tree& files) {
    std::vector<ZipItem> items;
    for (const auto& [name, data] : files) items.push_back({name, data});
    return make_zip(items);
  };
  const std::string v1 = zip_of(v1_files);
  const std::string v2 = zip_of(v2_files);
  auto unpacked = [](Tree files) {
    files["FarmhouseFix"] = "<dir>";
    return files;
  };
  disturb_at_every_step({
      "second version",
      [&](TempHome& home) {
        prepare_two_profiles(home, kA);
        run_undisturbed({install("h1", "FarmhouseFix.zip", v1)});
      },
      {install("h2", "FarmhouseFix.zip", v2), remove_mod("h1")},
      [&](const TempHome& home, const AppState& state, const Look& where) {
        bool second = false;
        for (const ModRef& mod : state.profiles.at(0).mods) second |= mod.hash == "h2";
        check_listed(home, state, where,
                     {{"old.dll", {{".", "O"}}},
                      {"FarmhouseFix.zip_extracted", unpacked(second ? v2_files : v1_files)}});
      },
      {remove_mod("h1")},
  });
}

TEST_P(KillSteps, ASwitch) {
  disturb_at_every_step({
      "switch",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      {{"switch_profile", {{"profileId", kB}}}},
      [](const TempHome& home, const AppState& state, const Look& where) {
        ASSERT_TRUE(state.active_profile_id) << where;
        // The game holds a whole copy of the profile that the state names,
        // and nothing else.
        EXPECT_EQ(snapshot(home.game_dir() / "Mods"),
                  snapshot(mods_of(home, *state.active_profile_id)))
            << where;
        // The earlier "Mods" may wait for the next change or start beside the journal that
        // names it.
        std::set<std::string> names = names_in(home.game_dir(), where);
        if (!where.settled && fs::exists(home.app_dir() / "journal.json")) {
          names.erase("Mods.bak");
        }
        EXPECT_EQ(names, (std::set<std::string>{"Mods"})) << where;
        if (where.settled) {
          EXPECT_FALSE(fs::exists(home.app_dir() / "journal.json")) << where;
        }
      },
  });
}

TEST_P(KillSteps, ARename) {
  disturb_at_every_step({
      "rename",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      {{"rename_profile", {{"profileId", kB}, {"newName", "Renamed"}}}},
      [](const TempHome& home, const AppState& state, const Look& where) {
        ASSERT_EQ(state.profiles.size(), 2u) << where;
        EXPECT_EQ(state.profiles[0].name, "A") << where;
        EXPECT_TRUE(state.profiles[1].name == "B" || state.profiles[1].name == "Renamed")
            << where << ": " << state.profiles[1].name;
        check_profiles(home, state, where);
        EXPECT_EQ(snapshot(home.game_dir() / "Mods"), snapshot(mods_of(home, kA))) << where;
      },
  });
}

TEST_P(KillSteps, ADelete) {
  disturb_at_every_step({
      "delete",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      {{"delete_profile", {{"profileId", kB}}}},
      check_profiles,
  });
}

TEST_P(KillSteps, AnImport) {
  disturb_at_every_step({
      "import",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      {{"import_profile", {{"profileJson", R"({"id": "x", "name": "Imported", "mods": []})"}}}},
      check_profiles,
  });
}

TEST_P(KillSteps, ALoaderInstall) {
  const std::string installer = make_zip({
      {"SMAPI 4.1.10 installer/internal/windows/install.dat",
       make_zip({{"StardewModdingAPI.exe", "new exe"},
                 {"StardewModdingAPI.dll", "new dll"},
                 {"smapi-internal/config.json", "new"}})},
  });
  const Tree earlier = {{"StardewModdingAPI.exe", "old exe"},
                        {"StardewModdingAPI.dll", "old dll"},
                        {"smapi-internal/config.json", "old"}};
  disturb_at_every_step({
      "loader",
      [&](TempHome& home) {
        ASSERT_TRUE(save_state(home.app_dir(), default_app_state()));
        write_tree(home.game_dir(), earlier);
      },
      {{"install_smapi", {{"zipBytes", byte_list(installer)}}}},
      [&](const TempHome& home, const AppState&, const Look& where) {
        // The earlier loader whole, or the new one whole.
        const std::string exe = read_file(home.game_dir() / "StardewModdingAPI.exe");
        const std::string which = exe == "new exe" ? "new" : "old";
        EXPECT_EQ(read_file(home.game_dir() / "StardewModdingAPI.dll"), which + " dll") << where;
        EXPECT_EQ(read_file(home.game_dir() / "smapi-internal" / "config.json"), which) << where;
        EXPECT_EQ(names_in(home.game_dir(), where),
                  (std::set<std::string>{"StardewModdingAPI.dll", "StardewModdingAPI.exe",
                                         "smapi-internal"}))
            << where;
      },
  });
}

INSTANTIATE_TEST_SUITE_P(Every, KillSteps, ::testing::ValuesIn(kDisturbances),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick::testing
