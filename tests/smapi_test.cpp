// The mod loader: detection of its version and installation from its installer archive.
#include "commands/smapi.hpp"

#include <gtest/gtest.h>

#include "commands/texts.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kLoaderDeps =
    R"({"runtimeTarget":{"name":".NETCoreApp,Version=v6.0"},"libraries":{"Pintail/2.6.0":{},)"
    R"("StardewModdingAPI/4.1.10":{"type":"project"},"StardewModdingAPI.Toolkit/4.1.10":{}}})";

// The loader's files as the real payload holds them, one stored with backslashes.
const std::vector<ZipItem> kPayloadItems = {
    {"StardewModdingAPI.exe", "exe"},
    {"StardewModdingAPI.dll", "dll"},
    {"StardewModdingAPI.deps.json", kLoaderDeps},
    {"smapi-internal/", ""},
    {"smapi-internal/config.json", "{}"},
    {"smapi-internal\\i18n\\de.json", "de"},
    {"Mods/ConsoleCommands/manifest.json", R"({"Name":"Console Commands"})"},
};

const Tree kInstalled = {
    {"StardewModdingAPI.exe", "exe"},
    {"StardewModdingAPI.dll", "dll"},
    {"StardewModdingAPI.deps.json", kLoaderDeps},
    {"smapi-internal", "<dir>"},
    {"smapi-internal/config.json", "{}"},
    {"smapi-internal/i18n", "<dir>"},
    {"smapi-internal/i18n/de.json", "de"},
    {"Mods", "<dir>"},
    {"Mods/ConsoleCommands", "<dir>"},
    {"Mods/ConsoleCommands/manifest.json", R"({"Name":"Console Commands"})"},
};

// An installer with a top folder named after the release and a payload for each system.
std::string make_installer(const std::string& windows_payload) {
  return make_zip({
      {"SMAPI 4.1.10 installer/README.txt", "read me"},
      {"SMAPI 4.1.10 installer/internal/linux/install.dat",
       make_zip({{"StardewModdingAPI", "elf"}})},
      {"SMAPI 4.1.10 installer/internal/windows/install.dat", windows_payload},
  });
}

// An answer without its id.
json answer_of(json line) {
  line.erase("id");
  return line;
}
const json kNull = {{"ok", nullptr}};

std::span<const std::uint8_t> as_span(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

TEST(Smapi, DetectAndInstallThroughTheDriver) {
  TempHome home;
  const std::string installer = make_installer(make_zip(kPayloadItems));
  Bridge bridge;
  EXPECT_EQ(bridge.call("detect_smapi")["ok"],
            json({{"installed", false}, {"version", nullptr}, {"path", nullptr}}));
  for (const json& bytes : {byte_list(installer), json::array()}) {
    EXPECT_EQ(bridge.call("install_smapi", {{"zipBytes", bytes}})["err"],
              texts::kSmapiGameNotFound);
  }
  EXPECT_EQ(bridge.call("install_smapi", {{"zipBytes", {256}}})["err"],
            "invalid args `zipBytes` for command `install_smapi`: invalid value: integer `256`, "
            "expected u8");

  fs::create_directories(home.game_dir());
  EXPECT_EQ(bridge.call("install_smapi", {{"zipBytes", json::array()}})["err"],
            "invalid Zip archive: Not a zip archive");
  EXPECT_EQ(answer_of(bridge.call("install_smapi", {{"zipBytes", byte_list(installer)}})), kNull);
  EXPECT_EQ(snapshot(home.game_dir()), kInstalled);
  const std::string exe = (home.game_dir() / "StardewModdingAPI.exe").string();
  EXPECT_EQ(bridge.call("detect_smapi")["ok"],
            json({{"installed", true}, {"version", "4.1.10"}, {"path", exe}}));
  // The game's own dependency file replaces the loader's.
  write_file(home.game_dir() / "Stardew Valley.deps.json", R"({"libraries":{}})");
  EXPECT_EQ(answer_of(bridge.call("install_smapi", {{"zipBytes", byte_list(installer)}})), kNull);
  EXPECT_EQ(read_file(home.game_dir() / "StardewModdingAPI.deps.json"), R"({"libraries":{}})");
  EXPECT_EQ(bridge.call("detect_smapi")["ok"],
            json({{"installed", true}, {"version", nullptr}, {"path", exe}}));
}

TEST(Smapi, DetectReadsTheVersionFromTheLoadersDependencyFile) {
  TempHome home;
  const fs::path exe = home.game_dir() / "StardewModdingAPI.exe";
  const fs::path deps = home.game_dir() / "StardewModdingAPI.deps.json";
  write_file(deps, kLoaderDeps);
  EXPECT_EQ(detect_smapi(), SmapiStatus{});
  fs::create_directories(exe);  // any kind of entry counts
  EXPECT_EQ(detect_smapi(), (SmapiStatus{true, "4.1.10", exe.string()}));

  struct Case {
    std::string deps;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {R"({"libraries":{"StardewModdingAPI/4.1.10":{},"StardewModdingAPI/3.0.0":{}}})", "3.0.0"},
      {R"({"libraries":{"StardewModdingAPI/":{},"StardewModdingAPI/x":{}}})", "x"},
      {R"({"libraries":{"StardewModdingAPI/":{}}})", std::nullopt},
      {R"({"libraries":{"StardewModdingAPI.Toolkit/4.1.10":{}}})", std::nullopt},
      {R"({"libraries":["StardewModdingAPI/4.1.10"]})", std::nullopt},
      {R"([{"libraries":{"StardewModdingAPI/4.1.10":{}}}])", std::nullopt},
      {R"({"libraries":{"StardewModdingAPI/4.1.10":{}}} x)", std::nullopt},
      {"{\"libraries\":{\"StardewModdingAPI/4\xFF\":{}}}", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    write_file(deps, c.deps);
    EXPECT_EQ(detect_smapi(), (SmapiStatus{true, c.version, exe.string()})) << c.deps;
  }
  fs::remove(deps);
  EXPECT_EQ(detect_smapi(), (SmapiStatus{true, std::nullopt, exe.string()}));
}

TEST(Smapi, InstallerFailures) {
  struct Case {
    std::string what, installer, error;
    Tree left;  // in the folder that holds the game folder
  };
  const std::string game = "Stardew Valley";
  auto with_payload = [](std::vector<ZipItem> items) { return make_installer(make_zip(items)); };
  std::vector<Case> cases = {
      {"not a zip", "PK not really", "invalid Zip archive: Not a zip archive", {}},
      {"no payload for this system",
       make_zip({{"SMAPI 4.1.10 installer/internal/linux/install.dat", make_zip(kPayloadItems)}}),
       "SMAPI installer does not contain internal/windows/install.dat",
       {}},
      {"payload not a zip",
       make_installer("garbage"),
       "invalid Zip archive: Not a zip archive",
       {}},
      {"encrypted payload entry",
       with_payload({{"ok.txt", "ok"}, {"secret.dll", "s", true}, {"late.txt", "l"}}),
       "unsupported Zip archive: Password required to decrypt file",
       {{game, "<dir>"}, {game + "/ok.txt", "ok"}}},
  };
  for (std::string name : {"../x.dll", "/abs.dll", "\\abs.dll", "C:x.dll", "a\\..\\..\\b.dll",
                           "a/..", "smapi/../../x"}) {
    std::string shown = name;
    std::ranges::replace(shown, '\\', '/');
    cases.push_back({name,
                     with_payload({{"ok.txt", "ok"}, {name, "bad"}, {"late.txt", "l"}}),
                     "Rejected unsafe path in zip: " + shown,
                     {{game, "<dir>"}, {game + "/ok.txt", "ok"}}});
  }
  for (const Case& c : cases) {
    TempHome home;
    auto done = install_smapi_from_zip(as_span(c.installer), home.game_dir());
    EXPECT_EQ(done ? "" : done.error(), c.error) << c.what;
    EXPECT_EQ(snapshot(home.game_dir().parent_path()), c.left) << c.what;
  }
}

TEST(Smapi, InstallerQuirks) {
  TempHome home;
  // An entry that cannot be opened is passed over in the search for the payload.
  const std::string installer = make_zip({
      {"decoy/internal/windows/install.dat", make_zip({{"decoy.txt", "d"}}), true},
      {"internal/windows/install.dat", make_zip({{"only-folder/", ""}, {"other/", ""}})},
  });
  write_file(home.game_dir() / "Stardew Valley.deps.json", "G");
  ASSERT_TRUE(install_smapi_from_zip(as_span(installer), home.game_dir()));
  // A payload of folder entries writes no file, and the dependency file is still copied.
  EXPECT_EQ(snapshot(home.game_dir()),
            (Tree{{"Stardew Valley.deps.json", "G"}, {"StardewModdingAPI.deps.json", "G"}}));
}

}  // namespace
}  // namespace tarnwick::testing
