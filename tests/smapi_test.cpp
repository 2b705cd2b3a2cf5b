// The mod loader: detection of its version and installation from its installer archive.
#include "commands/smapi.hpp"
#include "commands/state_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "commands/texts.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Dependency file shipped in the payload. Detection takes the text after "StardewModdingAPI/" in a
// key of "libraries", so this gives "4.1.10". The ".Toolkit" key with the same suffix does not
// count, as a case below shows.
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

// The game folder expected after installing kPayloadItems. The backslash name lands as nested
// folders, and every folder, whether named or implied by a file path, shows as "<dir>". Nothing
// from the installer's top folder or from the other system's payload appears.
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
  // Both payloads are zips themselves. An install that read the linux one instead would leave a
  // "StardewModdingAPI" file rather than the kInstalled tree.
  return make_zip({
      {"SMAPI 4.1.10 installer/README.txt", "read me"},
      {"SMAPI 4.1.10 installer/internal/linux/install.dat",
       make_zip({{"StardewModdingAPI", "elf"}})},
      {"SMAPI 4.1.10 installer/internal/windows/install.dat", windows_payload},
  });
}

// An answer without its id.
json answer_of(json line) {
  // Drops the request id so that answers compare equal whatever id the bridge gave the call.
  line.erase("id");
  return line;
}
// A successful install answers with a null "ok".
const json kNull = {{"ok", nullptr}};

// A view over the string's bytes, made without a copy, so the string must outlive every use of the
// span; the cases below keep theirs in the case list.
std::span<const std::uint8_t> as_span(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Goes through the driver process end to end: detection before and after, argument checking, the
// missing game folder, and a reinstall over the game's own dependency file.
TEST(Smapi, DetectAndInstallThroughTheDriver) {
  TempHome home;
  const std::string installer = make_installer(make_zip(kPayloadItems));
  Bridge bridge;
  EXPECT_EQ(bridge.call("detect_smapi")["ok"],
            json({{"installed", false}, {"version", nullptr}, {"path", nullptr}}));
  // A valid installer and an empty byte list get the same error, so the game folder is looked for
  // before the bytes are read as a zip.
  for (const json& bytes : {byte_list(installer), json::array()}) {
    EXPECT_EQ(bridge.call("install_smapi", {{"zipBytes", bytes}})["err"],
              texts::kSmapiGameNotFound);
  }
  // 256 does not fit a byte, and this error comes ahead of the missing game folder, so arguments
  // are checked first.
  EXPECT_EQ(bridge.call("install_smapi", {{"zipBytes", {256}}})["err"],
            "invalid args `zipBytes` for command `install_smapi`: invalid value: integer `256`, "
            "expected u8");

  // From here the game is found, and the empty list now fails as a zip.
  fs::create_directories(home.game_dir());
  EXPECT_EQ(bridge.call("install_smapi", {{"zipBytes", json::array()}})["err"],
            "invalid Zip archive: Not a zip archive");
  EXPECT_EQ(answer_of(bridge.call("install_smapi", {{"zipBytes", byte_list(installer)}})), kNull);
  // Installing into the existing game folder gives exactly the kInstalled tree.
  EXPECT_EQ(snapshot(home.game_dir()), kInstalled);
  // Detection reports the executable's full path as a string.
  const std::string exe = (home.game_dir() / "StardewModdingAPI.exe").string();
  EXPECT_EQ(bridge.call("detect_smapi")["ok"],
            json({{"installed", true}, {"version", "4.1.10"}, {"path", exe}}));
  // The game's own dependency file replaces the loader's.
  write_file(home.game_dir() / "Stardew Valley.deps.json", R"({"libraries":{}})");
  // With the game's dependency file present, its content is what lands under the loader's name.
  // That content has no loader library key, so detection then finds no version while the loader
  // still counts as installed.
  EXPECT_EQ(answer_of(bridge.call("install_smapi", {{"zipBytes", byte_list(installer)}})), kNull);
  EXPECT_EQ(read_file(home.game_dir() / "StardewModdingAPI.deps.json"), R"({"libraries":{}})");
  EXPECT_EQ(bridge.call("detect_smapi")["ok"],
            json({{"installed", true}, {"version", nullptr}, {"path", exe}}));
}

// Calls detect_smapi directly. The executable entry decides "installed", and the dependency file
// only supplies the version.
TEST(Smapi, DetectReadsTheVersionFromTheLoadersDependencyFile) {
  TempHome home;
  const fs::path exe = home.game_dir() / "StardewModdingAPI.exe";
  const fs::path deps = home.game_dir() / "StardewModdingAPI.deps.json";
  write_file(deps, kLoaderDeps);
  // A dependency file alone is not an install, so the status stays default.
  EXPECT_EQ(detect_smapi(), SmapiStatus{});
  fs::create_directories(exe);  // any kind of entry counts
  EXPECT_EQ(detect_smapi(), (SmapiStatus{true, "4.1.10", exe.string()}));

  struct Case {
    std::string deps;
    std::optional<std::string> version;
  };
  // Each text with the version it should yield. With two loader keys "3.0.0" is reported, and an
  // empty suffix is passed over for the next key rather than given as "". A Toolkit-only key, a
  // libraries array, a top-level array, trailing text, an invalid UTF-8 byte or non-JSON all give
  // no version.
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
  // The executable stays, so every case counts as installed whatever the version.
  for (const Case& c : cases) {
    write_file(deps, c.deps);
    EXPECT_EQ(detect_smapi(), (SmapiStatus{true, c.version, exe.string()})) << c.deps;
  }
  // Without the dependency file the loader is still installed, with no version.
  fs::remove(deps);
  EXPECT_EQ(detect_smapi(), (SmapiStatus{true, std::nullopt, exe.string()}));
}

// Calls install_smapi_from_zip directly on a game folder that does not exist yet. Besides the
// error text, it checks everything left in the game folder's parent.
TEST(Smapi, InstallerFailures) {
  struct Case {
    std::string what, installer, error;
    Tree left;  // in the folder that holds the game folder
  };
  const std::string game = "Stardew Valley";
  auto with_payload = [](std::vector<ZipItem> items) { return make_installer(make_zip(items)); };
  // Errors found before anything is written leave nothing. A bad payload entry, even after good
  // ones, leaves only an empty game folder, so the "ok.txt" that came before it is not kept and no
  // temporary entry remains.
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
       {{game, "<dir>"}}},
  };
  // Names that leave the target, are absolute with either slash, carry a drive prefix, or climb
  // with backslashes or at their end; each sits between two good entries.
  for (std::string name : {"../x.dll", "/abs.dll", "\\abs.dll", "C:x.dll", "a\\..\\..\\b.dll",
                           "a/..", "smapi/../../x"}) {
    // The error shows the name with backslashes turned to slashes, so a\..\..\b.dll is reported as
    // a/../../b.dll.
    std::string shown = name;
    std::ranges::replace(shown, '\\', '/');
    cases.push_back({name,
                     with_payload({{"ok.txt", "ok"}, {name, "bad"}, {"late.txt", "l"}}),
                     "Rejected unsafe path in zip: " + shown,
                     {{game, "<dir>"}}});
  }
  for (const Case& c : cases) {
    // A fresh home for each case, so one case's leftovers cannot hide another's.
    TempHome home;
    StateStore store(home.app_dir());
    auto done = install_smapi_from_zip(store, as_span(c.installer), home.game_dir());
    // Success is shown as an empty string, which matches no case's error.
    EXPECT_EQ(done ? "" : done.error(), c.error) << c.what;
    EXPECT_EQ(snapshot(home.game_dir().parent_path()), c.left) << c.what;
  }
}

// An earlier loader in the game folder, and an installer of a newer one that holds `extra` more
// files under "smapi-internal/new".
const Tree kEarlierLoader = {
    {"StardewModdingAPI.exe", "old exe"},
    {"StardewModdingAPI.dll", "old dll"},
    {"StardewModdingAPI.deps.json", R"({"libraries":{"StardewModdingAPI/4.0.8":{}}})"},
    {"smapi-internal", "<dir>"},
    {"smapi-internal/config.json", "old config"},
    {"smapi-internal/old-only.dll", "kept"},
};

// The kPayloadItems payload plus `extra` small files under "smapi-internal/new". More files make
// the install run longer, which the kill test relies on.
std::string newer_installer(int extra = 0) {
  std::vector<ZipItem> items = kPayloadItems;
  for (int i = 0; i < extra; ++i)
    items.push_back({"smapi-internal/new/f" + std::to_string(i) + ".dll", "n"});
  return make_installer(make_zip(items));
}

json install_through(Bridge& bridge, const std::string& installer) {
  return answer_of(bridge.call("install_smapi", {{"zipBytes", byte_list(installer)}}));
}

// Each case starts from kEarlierLoader and lets `prepare` change it. A failed install must then
// leave the folder exactly as it was after that change.
TEST(Smapi, AFailedInstallLeavesTheEarlierLoaderWhole) {
  TempHome home;
  struct Case {
    std::string what, installer, error;
    void (*prepare)(const fs::path& game);
  };
  const fs::path dll = home.game_dir() / "StardewModdingAPI.dll";
  // An unsafe name after a loader file must fail before the new executable replaces the old one. A
  // read-only loader file, or a folder in its place, must fail with that file's path in the
  // message.
  const Case cases[] = {
      {"an unsafe name after good ones",
       make_installer(make_zip({{"StardewModdingAPI.exe", "new"}, {"../x.dll", "bad"}})),
       "Rejected unsafe path in zip: ../x.dll", [](const fs::path&) {}},
      {"a read-only loader file", newer_installer(),
       "Cannot replace the loader file '" + dll.string() + "': Permission denied (os error 13)",
       [](const fs::path& game) {
         // Only the owner's read bit is left, so the library cannot be written over.
         fs::permissions(game / "StardewModdingAPI.dll", fs::perms::owner_read);
       }},
      {"a folder where a new file goes", newer_installer(),
       "Cannot replace the loader file '" + dll.string() + "': Is a directory (os error 21)",
       [](const fs::path& game) {
         // Puts a folder under the library's name, which a file cannot replace.
         fs::remove(game / "StardewModdingAPI.dll");
         fs::create_directory(game / "StardewModdingAPI.dll");
       }},
  };
  // One driver serves all cases, so a failed install must leave it able to answer the next.
  Bridge bridge;
  for (const Case& c : cases) {
    fs::remove_all(home.game_dir());
    write_tree(home.game_dir(), kEarlierLoader);
    c.prepare(home.game_dir());
    // Taken after `prepare`, so the changed permissions and the folder are part of what must stay.
    const Tree before = snapshot(home.game_dir());
    EXPECT_EQ(install_through(bridge, c.installer), json({{"err", c.error}})) << c.what;
    EXPECT_EQ(snapshot(home.game_dir()), before) << c.what;
  }
}

// smapi-internal is made read-only so that the top-level loader files swap first and the move into
// that folder then fails. The install must put back what it had already swapped.
TEST(Smapi, AFailureInTheMiddleOfTheSwapPutsTheEarlierLoaderBack) {
  TempHome home;
  write_tree(home.game_dir(), kEarlierLoader);
  // The loader's own files go first; the read-only folder stops the swap at the next.
  fs::permissions(home.game_dir() / "smapi-internal",
                  fs::perms::owner_read | fs::perms::owner_exec);
  // The folder is handed to an unprivileged user and the driver runs as that user, so the
  // permission bits set above are enforced against it.
  give_to_unprivileged_user(home.root());
  const Tree before = snapshot(home.game_dir());
  auto bridge = bridge_as_unprivileged_user();
  // Here the answer is only the system's text, unlike the per-file message for a loader file.
  EXPECT_EQ(install_through(*bridge, newer_installer(3)),
            json({{"err", "Permission denied (os error 13)"}}));
  EXPECT_EQ(snapshot(home.game_dir()), before);
  // Detection still reads the earlier dependency file.
  EXPECT_EQ(bridge->call("detect_smapi")["ok"]["version"], "4.0.8");
}

// Kills the driver at two moments of a long install. The next process must then show either the
// earlier loader or the newer one whole, never a mix.
TEST(Smapi, AKilledInstallLeavesOneLoaderWholeAfterTheNextStart) {
  TempHome home;
  // 3000 extra files make the install long enough to be caught in the middle.
  const std::string installer = newer_installer(3000);
  // The earlier loader's files that the payload lacks stay.
  Tree newer = kEarlierLoader;
  // The newer tree is the earlier one overlaid with kInstalled, so "old-only.dll" stays and
  // "config.json" takes the payload's content.
  for (const auto& [path, content] : kInstalled) newer[path] = content;
  newer["smapi-internal/new"] = "<dir>";
  for (int i = 0; i < 3000; ++i) newer["smapi-internal/new/f" + std::to_string(i) + ".dll"] = "n";

  // Killed while the new files are written beside the game's, and once they move in.
  const fs::path game = home.game_dir();
  // Each moment has a test of the game folder. "writing" holds once any ".tarnwick-" entry appears
  // or the new folder is already in place; "swapping" holds once "smapi-internal/new" exists.
  const std::pair<std::string, bool (*)(const fs::path&)> moments[] = {
      {"writing",
       [](const fs::path& g) {
         for (const auto& entry : fs::directory_iterator(g))
           if (entry.path().filename().string().starts_with(".tarnwick-")) return true;
         // Covers a staging step that is already over before the first look, so the loop does not
         // wait out its deadline.
         return fs::exists(g / "smapi-internal" / "new");
       }},
      {"swapping", [](const fs::path& g) { return fs::exists(g / "smapi-internal" / "new"); }},
  };
  for (const auto& [moment, reached] : moments) {
    fs::remove_all(game);
    write_tree(game, kEarlierLoader);
    {
      // SIGKILL ends the process without any cleanup of its own; leaving the block then drops the
      // handle to the killed driver.
      Bridge doomed;
      doomed.send(1, "install_smapi", {{"zipBytes", byte_list(installer)}});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // Polls every 50 microseconds and gives up after 60 seconds, killing the driver either way.
      while (!reached(game) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      ::kill(doomed.pid(), SIGKILL);
    }
    // A new driver process cleans up at start. The version it detects chooses which whole tree the
    // folder must equal.
    Bridge next;
    const std::string version = next.call("detect_smapi")["ok"]["version"];
    EXPECT_EQ(snapshot(game), version == "4.0.8" ? kEarlierLoader : newer) << moment;
  }
}

// Builds by hand what a killed swap leaves behind and checks that the next start rolls it back.
TEST(Smapi, TheNextStartPutsBackWhatAKilledSwapHadMoved) {
  TempHome home;
  const fs::path game = home.game_dir();
  // A swap of a process that no longer runs, killed after the new executable and a new folder
  // moved in, with the earlier executable moved aside and the new library still waiting.
  const fs::path swap = game / ".tarnwick-4999999-7.loader";
  // The game folder mid-swap: the new executable and new folder are in place, and the earlier
  // library is untouched.
  write_tree(game, {{"StardewModdingAPI.exe", "new exe"},
                    {"StardewModdingAPI.dll", "old dll"},
                    {"smapi-internal/new/f.dll", "new f"},
                    {"smapi-internal/config.json", "old config"}});
  // The swap folder keeps moved-aside files under "old" and files still to move in under "new".
  write_tree(swap, {{"old/StardewModdingAPI.exe", "old exe"},
                    {"new/StardewModdingAPI.dll", "new dll"},
                    {"new/smapi-internal/new/g.dll", "new g"}});
  using namespace std::string_literals;
  // Paths the swap added to the game folder, each ended by a NUL. The s suffix keeps the embedded
  // NULs, where a plain literal would stop at the first.
  write_file(swap / "added",
             "smapi-internal/new/\0smapi-internal/new/f.dll\0smapi-internal/new/g.dll\0"s);
  Bridge next;
  // Any command starts the driver, and the roll-back is done by the time it answers.
  EXPECT_TRUE(next.call("load_profiles").contains("ok"));
  // The earlier executable is back, and every added path and the swap folder are gone. The
  // untouched library and config stay, while the new library and g.dll are dropped.
  EXPECT_EQ(snapshot(game), (Tree{{"StardewModdingAPI.exe", "old exe"},
                                  {"StardewModdingAPI.dll", "old dll"},
                                  {"smapi-internal", "<dir>"},
                                  {"smapi-internal/config.json", "old config"}}));
}

// An encrypted entry whose name also ends in internal/windows/install.dat is skipped. The plain
// one, with no top folder above it, is used instead.
TEST(Smapi, InstallerQuirks) {
  TempHome home;
  // An entry that cannot be opened is passed over in the search for the payload.
  const std::string installer = make_zip({
      {"decoy/internal/windows/install.dat", make_zip({{"decoy.txt", "d"}}), true},
      {"internal/windows/install.dat", make_zip({{"only-folder/", ""}, {"other/", ""}})},
  });
  // The game's dependency file, whose content is copied under the loader's name.
  write_file(home.game_dir() / "Stardew Valley.deps.json", "G");
  StateStore store(home.app_dir());
  // Asserted, since the tree check below means nothing after a failure. Folder entries alone
  // create no folder in the game folder.
  ASSERT_TRUE(install_smapi_from_zip(store, as_span(installer), home.game_dir()));
  // A payload of folder entries writes no file, and the dependency file is still copied.
  EXPECT_EQ(snapshot(home.game_dir()),
            (Tree{{"Stardew Valley.deps.json", "G"}, {"StardewModdingAPI.deps.json", "G"}}));
}

}  // namespace
}  // namespace tarnwick::testing
