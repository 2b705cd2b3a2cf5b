// The state store: "state.json", its lock and the commands that read and replace it whole.
#include "commands/state_store.hpp"

#include <gtest/gtest.h>

#include "commands/profiles.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(StateStore, LoadStateMissingAndUnreadable) {
  TempHome home;
  EXPECT_EQ(load_state(home.app_dir()), default_app_state());
  struct Case {
    std::string text;
    std::string reason;
  };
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
    EXPECT_NE(state.error().find(c.reason), std::string::npos) << state.error();
  }
  write_file(home.state_file(), R"({"profiles": [], "backend_url": "u"})");
  auto state = load_state(home.app_dir());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->active_profile_id, std::nullopt);
  EXPECT_EQ(state->backend_url, "u");
}

TEST(StateStore, SaveStateReplacesWholeAndLeavesNoTemporaryFile) {
  TempHome home;
  AppState state = default_app_state();
  state.profiles.push_back(Profile{"id1", "P", {ModRef{"n", "1", "h", "f.zip_extracted"}}});
  ASSERT_TRUE(save_state(home.app_dir() / "deep", state));
  EXPECT_EQ(load_state(home.app_dir() / "deep"), state);
  state.profiles.clear();
  ASSERT_TRUE(save_state(home.app_dir() / "deep", state));
  EXPECT_EQ(read_file(home.app_dir() / "deep" / "state.json"), app_state_to_json_pretty(state));
  EXPECT_EQ(std::distance(fs::directory_iterator(home.app_dir() / "deep"), {}), 1);
}

TEST(StateStore, SaveStateFailureLeavesNoTemporaryFile) {
  TempHome home;
  // A folder in place of "state.json" makes the rename fail.
  write_tree(home.state_file(), {{"keep", "K"}});
  auto saved = save_state(home.app_dir(), default_app_state());
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find(" (os error "), std::string::npos) << saved.error();
  EXPECT_EQ(snapshot(home.app_dir()), (Tree{{"state.json", "<dir>"}, {"state.json/keep", "K"}}));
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

TEST(StateStore, MembersOfANewerVersionSurviveEveryRewrite) {
  TempHome home;
  write_file(home.state_file(), std::string(kNewerState));
  fs::create_directories(home.game_dir() / "Mods");
  Bridge bridge;

  // A rewrite that changes nothing gives the same bytes.
  ASSERT_TRUE(
      bridge.call("rename_profile", {{"profileId", "p1"}, {"newName", "Main"}}).contains("ok"));
  EXPECT_EQ(read_file(home.state_file()), kNewerState);

  const json answer = bridge.call("load_profiles")["ok"];
  EXPECT_EQ(answer["schema"], 2);
  EXPECT_EQ(answer["profiles"][0]["color"], "#8bc34a");
  EXPECT_EQ(answer["profiles"][0]["mods"][0]["pinned"], true);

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
  const json stored = json::parse(read_file(home.state_file()));
  EXPECT_EQ(stored["profiles"].back()["origin"], "file");

  // A profile file carries the profile's members and its mods'.
  const json exported = bridge.call("export_profile_config", {{"profileId", "p1"}});
  const json file = json::parse(exported["ok"].get<std::string>());
  EXPECT_EQ(file["color"], "#8bc34a");
  EXPECT_EQ(file["mods"][0]["pinned"], true);

  // The page saves its copy of the state whole: what the answers carried is kept.
  json page_copy = bridge.call("load_profiles")["ok"];
  page_copy["backend_url"] = "http://example.test";
  ASSERT_TRUE(bridge.call("save_state_cmd", {{"state", page_copy}}).contains("ok"));
  EXPECT_EQ(json::parse(read_file(home.state_file())), page_copy);
}

// The state read at start is given once, to the first `load_profiles` and as the page's seed,
// and only while "state.json" is as it was read and nothing changed the state since. The store
// runs the command bodies in this process, on a folder of its own.
TEST(StateStore, PreloadedStateServesOnlyWhileTheFileIsUnchanged) {
  TempHome home;
  StateStore store(home.root() / "elsewhere");
  const fs::path file = store.app_dir() / "state.json";
  const auto answer_of = [](const AppState& state) { return app_state_to_json_response(state); };
  AppState first = default_app_state();
  first.profiles.push_back(Profile{"id1", "Alpha", {}});
  AppState second = first;
  second.profiles[0].name = "Omega";  // a text of the same size
  ASSERT_TRUE(save_state(store.app_dir(), first));

  store.preload_now();
  EXPECT_EQ(store.take_seed(), answer_of(first));
  EXPECT_EQ(store.take_seed(), std::nullopt);
  // Rewritten with the same size and time: still taken for the read made at start, and an
  // export in between, which reads the file, leaves that read to `load_profiles`.
  const auto written = fs::last_write_time(file);
  write_file(file, app_state_to_json_pretty(second));
  fs::last_write_time(file, written);
  EXPECT_EQ(json::parse(*export_profile_config(store, "id1"))["name"], "Omega");
  EXPECT_EQ(load_profiles(store).text, answer_of(first));
  EXPECT_EQ(load_profiles(store).text, answer_of(second));  // given once

  // Written again with a new time: read anew.
  store.preload_now();
  write_file(file, app_state_to_json_pretty(first));
  fs::last_write_time(file, written + std::chrono::seconds(1));
  EXPECT_EQ(load_profiles(store).text, answer_of(first));

  // Changed by a command: neither the read nor the seed is given.
  store.preload_now();
  ASSERT_TRUE(create_profile(store, "Beta"));
  EXPECT_EQ(store.take_seed(), std::nullopt);
  EXPECT_EQ(json::parse(load_profiles(store).text)["profiles"].size(), 2u);

  // Deleted: the default state.
  store.preload_now();
  fs::remove(file);
  EXPECT_EQ(load_profiles(store).text, answer_of(default_app_state()));
}

// The profile commands against a store in a temporary folder: each change lands in
// "state.json" there, and its folders beside it.
TEST(StateStore, CommandBodiesRunAgainstAStoreOfTheirOwn) {
  TempHome home;
  StateStore store(home.root() / "elsewhere");
  auto created = create_profile(store, "One");
  ASSERT_TRUE(created) << created.error();
  const std::string id = created->profiles.at(0).id;
  EXPECT_TRUE(fs::is_directory(store.app_dir() / "profiles" / id / "Mods"));
  ASSERT_TRUE(rename_profile(store, id, "Uno"));
  EXPECT_EQ(load_state(store.app_dir())->profiles.at(0).name, "Uno");
  EXPECT_EQ(rename_profile(store, "nope", "x"), std::unexpected("Profile 'nope' not found"));
  auto deleted = delete_profile(store, id);
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_TRUE(deleted->profiles.empty());
  EXPECT_FALSE(fs::exists(store.app_dir() / "profiles" / id));
  EXPECT_EQ(load_state(store.app_dir()), *deleted);
}

}  // namespace
TEST(StateStore, AStateFileThatIsALinkStaysALink) {
  TempHome home;
  // Kept in a synced folder, reached through a relative link and a second, absolute one.
  const fs::path synced = home.root() / "synced";
  write_file(synced / "state.json", R"({"profiles": [], "backend_url": "u"})");
  fs::create_directories(home.app_dir());
  fs::create_symlink(synced / "state.json", home.app_dir() / "hop.json");
  fs::create_symlink("hop.json", home.state_file());

  Bridge bridge;
  ASSERT_TRUE(bridge.call("create_profile", {{"name", "A"}}).contains("ok"));
  EXPECT_TRUE(fs::is_symlink(home.state_file()));
  EXPECT_TRUE(fs::is_symlink(home.app_dir() / "hop.json"));
  const json stored = json::parse(read_file(synced / "state.json"));
  EXPECT_EQ(stored["profiles"][0]["name"], "A");
  EXPECT_EQ(stored["backend_url"], "u");
  // The temporary was made beside the synced file and is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(synced), {}), 1);
}

TEST(StateStore, TwoProcessesOnOneFolderLoseNoChange) {
  TempHome home;
  constexpr int kEach = 100;
  Bridge first;
  Bridge second;
  for (int i = 0; i < kEach; ++i) {
    first.send(i, "create_profile", {{"name", "first " + std::to_string(i)}});
    second.send(i, "create_profile", {{"name", "second " + std::to_string(i)}});
  }
  for (int i = 0; i < kEach; ++i) {
    EXPECT_TRUE(first.next_line().contains("ok"));
    EXPECT_TRUE(second.next_line().contains("ok"));
  }
  const json stored = json::parse(read_file(home.state_file()));
  EXPECT_EQ(stored["profiles"].size(), 2u * kEach);
  EXPECT_EQ(std::distance(fs::directory_iterator(home.app_dir() / "profiles"), {}), 2 * kEach);
}

}  // namespace tarnwick::testing
