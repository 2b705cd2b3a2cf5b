// Disks that fill up, through tarnwick-bridge: a full disk is named as one, and unpacking (of
// mods and of the loader) leaves the reserve that downloads keep.
#include <gtest/gtest.h>

#include "commands/state_store.hpp"
#include "http_server.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// 1 << 20 bytes is one MiB.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// The two profile ids are used as folder names under profiles/.
const std::string kActive = "0f8c2a9e-4b1d-4c3e-9a6f-1d2e3f4a5b6c";
const std::string kOther = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";
// This is the exact error the bridge must return whenever a copy or write runs out of room.
const std::string kDiskFull = "No space left on device (os error 28)";
// This is the refusal when unpacking an archive would leave less than the reserve free.
const std::string kReserveKept =
    "The archive was not unpacked: its files would leave less than 64 MiB free on the disk";

// The name is derived from the hash; for example, hash "big.dll" gives name "Mod big.dll".
json mod_ref(const std::string& hash, const std::string& file_name) {
  return {{"name", "Mod " + hash}, {"version", "1.0"}, {"hash", hash}, {"file_name", file_name}};
}

// Two profiles, the first active.
void write_state(const TempHome& home) {
  AppState state = default_app_state();
  state.active_profile_id = kActive;
  state.profiles = {Profile{kActive, "Main", {}}, Profile{kOther, "Other", {}}};
  ASSERT_TRUE(save_state(home.app_dir(), state));
}

fs::path mods_dir(const TempHome& home, const std::string& id) {
  return home.app_dir() / "profiles" / id / "Mods";
}

// The file name serves as both the hash and the file_name of the modRef. The bytes travel as a
// byte list.
json install(Bridge& bridge, const std::string& id, const std::string& file_name,
             const std::string& bytes) {
  return bridge.call("install_mod_to_profile", {{"profileId", id},
                                                {"fileName", file_name},
                                                {"modBytes", byte_list(bytes)},
                                                {"modRef", mod_ref(file_name, file_name)}});
}

// An archive that unpacks to `mib` MiB of zeros in files of 4 MiB, and weighs little.
std::string zeros_archive(std::uint64_t mib) {
  std::vector<ZipItem> items;
  // For mib = 48 the loop runs i = 0..11, giving twelve 4 MiB files. For a size that is not a
  // multiple of 4, such as 6, the last file holds 6 - 4 = 2 MiB. Zeros compress well, so the
  // archive stays small.
  for (std::uint64_t i = 0; i * 4 < mib; ++i) {
    items.push_back({"Mod/part" + std::to_string(i) + ".bin",
                     std::string(std::min<std::uint64_t>(4, mib - i * 4) * kMiB, '\0')});
  }
  return make_zip(items);
}

// The payload becomes the single entry of an installer archive, at the path that the install_smapi
// cases below also use.
std::string installer_with(const std::string& payload) {
  return make_zip({{"SMAPI installer/internal/windows/install.dat", payload}});
}

TEST(FullDisk, EveryCopyAndWriteNamesAFullDisk) {
  TempHome home;
  write_state(home);
  // The game folder sits on a 1 MiB disk, so the 2 MiB file cannot be copied into it.
  SmallDisk game(home.game_dir(), kMiB);
  // Mounting needs root; without it the test is skipped rather than failed.
  if (!game.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  const std::string big(2 * kMiB, 'b');
  write_file(mods_dir(home, kOther) / "big.dll", big);
  write_tree(home.game_dir() / "Mods", {{"old.dll", "old"}});
  // These snapshots show that each failing call leaves the game folder and the state file as they
  // were.
  const Tree game_before = snapshot(home.game_dir());
  const std::string state_before = read_file(home.state_file());
  Bridge bridge;

  // The switch's copy of a profile into the game, and an earlier folder put back.
  EXPECT_EQ(bridge.call("switch_profile", {{"profileId", kOther}})["err"], kDiskFull);
  // The failed switch must leave the game folder exactly as it was, including old.dll.
  EXPECT_EQ(snapshot(home.game_dir()), game_before);
  // An install's copy into the game's "Mods".
  EXPECT_EQ(install(bridge, kActive, "big.dll", big)["err"], kDiskFull);
  // A failed install must not record the mod in the state.
  EXPECT_EQ(read_file(home.state_file()), state_before);

  // Writing "state.json" on a full disk.
  SmallDisk program(home.app_dir(), kMiB);
  // fill_leaving(0) uses up all the remaining room, so even the small state file cannot be
  // written.
  program.fill_leaving(0);
  EXPECT_EQ(bridge.call("create_profile", {{"name", "New"}})["err"], kDiskFull);
}

TEST(DiskReserve, UnpackingLeavesTheReserveFree) {
  TempHome home;
  // The reserve is 64 MiB: the program folder's disk has about 32 MiB of room above it.
  SmallDisk disk(home.config(), 96 * kMiB);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  write_state(home);
  const std::string& refused = kReserveKept;
  // 48 MiB of zeros is more than the roughly 32 MiB above the reserve. The archive itself stays
  // under 1 MiB, which the next line checks.
  const std::string bomb = zeros_archive(48);
  ASSERT_LT(bomb.size(), kMiB);
  // Entries that state less than they hold are stopped at their stated size.
  const std::string liar = with_stated_size(zeros_archive(4), "Mod/part0.bin", 1024);
  // The same archive is also served over HTTP, so the download path meets the same check.
  WebServer web;
  web.serve("/bomb.zip", bomb);

  fs::create_directories(mods_dir(home, kActive));
  Bridge bridge;
  // The free space and snapshot taken here let each refused case be checked for writing nothing
  // and taking no room.
  const std::uint64_t free_before = disk.free_bytes();
  const Tree before = snapshot(home.app_dir());
  struct Case {
    std::string what;
    json answer;
    std::string error;
  };
  // Each call runs while the array is built, in the listed order, so later cases see the disk the
  // earlier ones left.
  const Case cases[] = {
      {"install", install(bridge, kActive, "Bomb.zip", bomb), refused},
      {"download",
       bridge.call("download_mod_to_profile", {{"profileId", kActive},
                                               {"url", web.url("/bomb.zip")},
                                               {"fileName", "Bomb.zip"},
                                               {"modRef", mod_ref("hb", "Bomb.zip")}}),
       refused},
      {"lying sizes", install(bridge, kActive, "Liar.zip", liar),
       "invalid Zip archive: the entry 'Mod/part0.bin' holds more data than its stated size"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer["err"], c.error) << c.what;
    EXPECT_EQ(snapshot(home.app_dir()), before) << c.what;
  }
  // After all three refusals, at most 1 MiB of room may be gone.
  EXPECT_GE(disk.free_bytes() + kMiB, free_before);
  // What fits above the reserve is unpacked.
  const json fits = install(bridge, kActive, "Fits.zip", zeros_archive(16));
  // 16 MiB fits in the roughly 32 MiB above the reserve. The dump is cut to 300 characters to keep
  // a failure message short.
  ASSERT_TRUE(fits.contains("ok")) << fits.dump().substr(0, 300);
  // 16 MiB gives part0 to part3, the last a full 4 MiB. They land in a folder named after the file
  // with "_extracted" added.
  EXPECT_EQ(fs::file_size(mods_dir(home, kActive) / "Fits.zip_extracted" / "Mod" / "part3.bin"),
            4 * kMiB);
}

TEST(DiskReserve, TheLoaderIsBoundedInMemoryAndOnDisk) {
  TempHome home;
  // 96 MiB minus the 64 MiB reserve leaves about 32 MiB, less than the 48 MiB payload of the first
  // case.
  SmallDisk disk(home.game_dir(), 96 * kMiB);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  // These are the existing loader files that every failing case must leave untouched.
  const Tree loader = {{"StardewModdingAPI.exe", "old exe"},
                       {"smapi-internal", "<dir>"},
                       {"smapi-internal/a.dll", "old a"}};
  write_tree(home.game_dir(), loader);
  const std::string payload_name = "SMAPI installer/internal/windows/install.dat";
  const std::string payload = make_zip({{"StardewModdingAPI.exe", "new exe"}});
  struct Case {
    std::string what, installer, error;
  };
  // The cases are: a payload that unpacks past the reserve, an entry inside the payload whose data
  // is more than its stated size, and the payload entry itself stated as only 10 bytes.
  const Case cases[] = {
      {"a payload that unpacks past the reserve", installer_with(zeros_archive(48)), kReserveKept},
      {"a payload file that holds more than it states",
       installer_with(with_stated_size(zeros_archive(4), "Mod/part0.bin", 10)),
       "invalid Zip archive: the entry 'Mod/part0.bin' holds more data than its stated size"},
      {"a payload that holds more than it states",
       with_stated_size(installer_with(payload), payload_name, 10),
       "invalid Zip archive: the entry '" + payload_name +
           "' holds more data than its stated size"},
  };
  Bridge bridge;
  for (const Case& c : cases) {
    // The installer is sent as a byte list under zipBytes.
    EXPECT_EQ(bridge.call("install_smapi", {{"zipBytes", byte_list(c.installer)}})["err"], c.error)
        << c.what;
    // After each failure the loader files are identical to before, so nothing is partly replaced.
    EXPECT_EQ(snapshot(home.game_dir()), loader) << c.what;
  }
}

}  // namespace
}  // namespace tarnwick::testing
