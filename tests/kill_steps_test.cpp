// Kills step by step: the driver is stopped right after its N-th call that changes a file, for
// every N in turn until the command ends, during each command that changes the program's or the
// game's folders (the loader's install included). After each stop a new driver starts (and cleans up what the killed one left),
// and the disk must be what the state names: every entry whole, nothing unlisted, nothing half.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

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

// A driver that the preloaded counter kills after its `step`-th change of a file.
std::unique_ptr<Bridge> bridge_killed_after(long step) {
  const std::string preload = TARNWICK_KILL_STEP_PATH;
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string saved_asan = asan ? asan : "";
  ::setenv("LD_PRELOAD", preload.c_str(), 1);
  ::setenv("TARNWICK_KILL_AFTER_STEP", std::to_string(step).c_str(), 1);
  // The sanitizers' runtime wants to come first; the counter does not mind.
  ::setenv("ASAN_OPTIONS", (saved_asan + (asan ? ":" : "") + "verify_asan_link_order=0").c_str(), 1);
  auto bridge = std::make_unique<Bridge>();
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("TARNWICK_KILL_AFTER_STEP");
  if (asan) {
    ::setenv("ASAN_OPTIONS", saved_asan.c_str(), 1);
  } else {
    ::unsetenv("ASAN_OPTIONS");
  }
  return bridge;
}

fs::path mods_of(const TempHome& home, const std::string& id) {
  return home.app_dir() / "profiles" / id / "Mods";
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct Scenario {
  const char* name;
  std::function<void(TempHome&)> prepare;  // the folders and the state before the command
  std::function<void(Bridge&)> send;       // sends the command as request 1
  std::function<void(const TempHome&, const AppState&, const std::string&)> check;
};

// Runs the scenario's command with a kill after step 1, 2, … until it answers, checking the
// disk against the state after each kill and once more after the answer.
void kill_at_every_step(const Scenario& s) {
  for (long step = 1;; ++step) {
    ASSERT_LT(step, 5000) << s.name << ": the command never ended";
    TempHome home;
    s.prepare(home);
    std::optional<std::string> answer;
    {
      auto doomed = bridge_killed_after(step);
      s.send(*doomed);
      // Progress events come before the answer.
      do {
        answer = doomed->next_raw_line(std::chrono::seconds(30));
      } while (answer && answer->starts_with(R"({"event")"));
    }
    Bridge next;
    ASSERT_TRUE(next.call("load_profiles").contains("ok")) << s.name << " step " << step;
    auto state = load_state(home.app_dir());
    ASSERT_TRUE(state) << s.name << " step " << step << ": " << state.error();
    const std::string where = std::string(s.name) + " killed after step " + std::to_string(step);
    s.check(home, *state, where);
    if (::testing::Test::HasFailure()) return;
    if (answer) {
      EXPECT_TRUE(json::parse(*answer).contains("ok")) << s.name << ": " << *answer;
      ::testing::Test::RecordProperty(s.name, static_cast<int>(step));
      return;
    }
  }
}

AppState two_profiles(std::optional<std::string> active) {
  AppState state = default_app_state();
  state.active_profile_id = std::move(active);
  state.profiles = {Profile{kA, "A", {*mod_ref_from_json_value(mod_ref("h0", "old.dll"))}},
                    Profile{kB, "B", {}}};
  return state;
}

// A's "Mods" holds old.dll, B's three files; the game holds A's copy.
void prepare_two_profiles(TempHome& home, const std::optional<std::string>& active) {
  ASSERT_TRUE(save_state(home.app_dir(), two_profiles(active)));
  write_tree(mods_of(home, kA), {{"old.dll", "O"}});
  write_tree(mods_of(home, kB), {{"b1.dll", "1"}, {"Pack/b2.txt", "2"}, {"Pack/Sub/b3", "3"}});
  write_tree(home.game_dir() / "Mods", {{"old.dll", "O"}});
}

// The profile's listed entries are its "Mods" folder's, whole, and the game's copy of them when
// it is the active one. `placed_tree` is the new folder's content (none for a file).
void check_installed(const TempHome& home, const AppState& state, const std::string& where,
                     const std::string& placed, const Tree& placed_tree) {
  std::set<std::string> listed;
  for (const ModRef& mod : state.profiles.at(0).mods) listed.insert(mod.file_name);
  EXPECT_TRUE(listed.contains("old.dll")) << where;
  for (const fs::path& mods : {mods_of(home, kA), home.game_dir() / "Mods"}) {
    EXPECT_EQ(names_in(mods), listed) << where << " in " << mods;
    if (listed.contains(placed) && !placed_tree.empty()) {
      EXPECT_EQ(snapshot(mods / placed), placed_tree) << where;
    }
    EXPECT_EQ(read_file(mods / "old.dll"), "O") << where;
  }
}

TEST(KillSteps, AnInstallWithUnpackIntoTheActiveProfile) {
  const std::string zip = make_zip({{"Pack/a.dll", "A"}, {"Pack/b.txt", "B"}, {"c.json", "{}"}});
  const Tree unpacked = {
      {"Pack", "<dir>"}, {"Pack/a.dll", "A"}, {"Pack/b.txt", "B"}, {"c.json", "{}"}};
  kill_at_every_step({
      "install",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      [&](Bridge& bridge) {
        bridge.send(1, "install_mod_to_profile", {{"profileId", kA},
                                                  {"fileName", "New.zip"},
                                                  {"modBytes", byte_list(zip)},
                                                  {"modRef", mod_ref("h1", "New.zip")}});
      },
      [&](const TempHome& home, const AppState& state, const std::string& where) {
        check_installed(home, state, where, "New.zip_extracted", unpacked);
      },
  });
}

TEST(KillSteps, ADownloadIntoTheActiveProfile) {
  WebServer web;
  web.serve("/m", std::string(200'000, 'm'));
  kill_at_every_step({
      "download",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      [&](Bridge& bridge) {
        bridge.send(1, "download_mod_to_profile", {{"profileId", kA},
                                                   {"url", web.url("/m")},
                                                   {"fileName", "new.dll"},
                                                   {"modRef", mod_ref("h1", "new.dll")}});
      },
      [&](const TempHome& home, const AppState& state, const std::string& where) {
        check_installed(home, state, where, "new.dll", Tree{});
        if (names_in(mods_of(home, kA)).contains("new.dll")) {
          EXPECT_EQ(read_file(mods_of(home, kA) / "new.dll"), std::string(200'000, 'm')) << where;
        }
      },
  });
}

TEST(KillSteps, ASwitch) {
  kill_at_every_step({
      "switch",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      [](Bridge& bridge) { bridge.send(1, "switch_profile", {{"profileId", kB}}); },
      [](const TempHome& home, const AppState& state, const std::string& where) {
        ASSERT_TRUE(state.active_profile_id) << where;
        // The game holds a whole copy of the profile that the state names, and nothing else.
        EXPECT_EQ(snapshot(home.game_dir() / "Mods"),
                  snapshot(mods_of(home, *state.active_profile_id)))
            << where;
        EXPECT_EQ(names_in(home.game_dir()), (std::set<std::string>{"Mods"})) << where;
        EXPECT_FALSE(fs::exists(home.app_dir() / "switch.json")) << where;
      },
  });
}

// Every listed profile has its whole folder, and no other folder is there.
void check_profiles(const TempHome& home, const AppState& state, const std::string& where) {
  std::set<std::string> listed;
  for (const Profile& profile : state.profiles) listed.insert(profile.id);
  EXPECT_EQ(names_in(home.app_dir() / "profiles"), listed) << where;
  if (listed.contains(kB)) {
    EXPECT_EQ(names_in(mods_of(home, kB)).size(), 2u) << where;
  }
}

TEST(KillSteps, ADeleteAndAnImport) {
  kill_at_every_step({
      "delete",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      [](Bridge& bridge) { bridge.send(1, "delete_profile", {{"profileId", kB}}); },
      check_profiles,
  });
  kill_at_every_step({
      "import",
      [](TempHome& home) { prepare_two_profiles(home, kA); },
      [](Bridge& bridge) {
        bridge.send(1, "import_profile",
                    {{"profileJson", R"({"id": "x", "name": "Imported", "mods": []})"}});
      },
      check_profiles,
  });
}

TEST(KillSteps, ALoaderInstall) {
  const std::string installer = make_zip({
      {"SMAPI 4.1.10 installer/internal/windows/install.dat",
       make_zip({{"StardewModdingAPI.exe", "new exe"},
                 {"StardewModdingAPI.dll", "new dll"},
                 {"smapi-internal/config.json", "new"}})},
  });
  const Tree earlier = {{"StardewModdingAPI.exe", "old exe"},
                        {"StardewModdingAPI.dll", "old dll"},
                        {"smapi-internal/config.json", "old"}};
  kill_at_every_step({
      "loader",
      [&](TempHome& home) {
        ASSERT_TRUE(save_state(home.app_dir(), default_app_state()));
        write_tree(home.game_dir(), earlier);
      },
      [&](Bridge& bridge) { bridge.send(1, "install_smapi", {{"zipBytes", byte_list(installer)}}); },
      [&](const TempHome& home, const AppState&, const std::string& where) {
        // The earlier loader whole, or the new one whole.
        const std::string exe = read_file(home.game_dir() / "StardewModdingAPI.exe");
        const std::string which = exe == "new exe" ? "new" : "old";
        EXPECT_EQ(read_file(home.game_dir() / "StardewModdingAPI.dll"), which + " dll") << where;
        EXPECT_EQ(read_file(home.game_dir() / "smapi-internal" / "config.json"), which) << where;
        EXPECT_EQ(names_in(home.game_dir()),
                  (std::set<std::string>{"StardewModdingAPI.dll", "StardewModdingAPI.exe",
                                         "smapi-internal"}))
            << where;
      },
  });
}

}  // namespace
}  // namespace tarnwick::testing
