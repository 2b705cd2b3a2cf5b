// The mod loader replaced whole or not at all on Windows, and a full disk named with Windows'
// own text: read-only attributes, files held by another program, and (when the test script
// mounts one) a game folder on a disk that fills up.
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/records.hpp"
#include "commands/state_store.hpp"
#include "open_elsewhere.hpp"
#include "program.hpp"
#include "tree.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const Tree kEarlierLoader = {
    {"StardewModdingAPI.exe", "old exe"},
    {"StardewModdingAPI.dll", "old dll"},
    {"smapi-internal", "<dir>"},
    {"smapi-internal/config.json", "old config"},
};

std::string installer_of(const std::vector<ZipItem>& payload) {
  return make_zip({{"SMAPI 4.1.10 installer/internal/windows/install.dat", make_zip(payload)}});
}

const std::vector<ZipItem> kNewer = {
    {"StardewModdingAPI.exe", "new exe"},
    {"StardewModdingAPI.dll", "new dll"},
    {"smapi-internal\\config.json", "new config"},
    {"smapi-internal\\new.dll", "new"},
};

class Loader : public ::testing::Test {
 protected:
  Loader() {
    clear_program_folders();
    write_tree(game_dir(), kEarlierLoader);
  }
  ~Loader() override { clear_program_folders(); }

  json install(const std::string& installer) {
    return program_.call("install_smapi", {{"zipBytes", bytes_value(installer)}});
  }

  Program program_;
};

TEST_F(Loader, AFailedInstallLeavesTheEarlierLoaderWhole) {
  const fs::path dll = game_dir() / "StardewModdingAPI.dll";
  const std::string named = "Cannot replace the loader file '" + utf8(dll) + "': ";
  {
    SetFileAttributesW(dll.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(install(installer_of(kNewer))["err"],
              named + windows_error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(snapshot(game_dir()), kEarlierLoader);
    SetFileAttributesW(dll.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  {
    // The game runs the loader: its library is open, for reading only.
    OpenElsewhere running(dll, FILE_SHARE_READ);
    ASSERT_TRUE(running.is_open());
    EXPECT_EQ(install(installer_of(kNewer))["err"],
              named + windows_error_text(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(snapshot(game_dir()), kEarlierLoader);
  {
    // Open for writing elsewhere but not for deletion: the swap stops there, after the executable
    // moved in, and puts the earlier one back.
    OpenElsewhere held(dll, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held.is_open());
    const json answer = install(installer_of(kNewer));
    EXPECT_TRUE(answer.contains("err")) << answer.dump();
  }
  EXPECT_EQ(snapshot(game_dir()), kEarlierLoader);
  std::vector<ZipItem> unsafe = kNewer;
  unsafe.push_back({"..\\outside.dll", "bad"});
  EXPECT_EQ(install(installer_of(unsafe))["err"], "Rejected unsafe path in zip: ../outside.dll");
  EXPECT_EQ(snapshot(game_dir()), kEarlierLoader);

  // And with nothing in the way, the newer loader whole.
  ASSERT_TRUE(install(installer_of(kNewer)).contains("ok"));
  EXPECT_EQ(snapshot(game_dir()), (Tree{{"StardewModdingAPI.exe", "new exe"},
                                        {"StardewModdingAPI.dll", "new dll"},
                                        {"smapi-internal", "<dir>"},
                                        {"smapi-internal/config.json", "new config"},
                                        {"smapi-internal/new.dll", "new"}}));
}

// scripts/test-windows runs these once more with the game folder's parent on a disk of its own
// of 1 MiB, which they fill, and TARNWICK_TEST_FULL_DISK set.
class FullDisk : public ::testing::Test {
 protected:
  FullDisk() {
    if (std::getenv("TARNWICK_TEST_FULL_DISK") == nullptr) return;
    clear_program_folders();
    AppState state = default_app_state();
    state.profiles = {Profile{"p1", "One", {}}, Profile{"p2", "Two", {}}};
    state.active_profile_id = "p1";
    EXPECT_TRUE(save_state(app_dir(), state));
  }
  ~FullDisk() override { clear_program_folders(); }
};

TEST_F(FullDisk, CopiesAndTheLoaderNameAFullDiskWithWindowsText) {
  if (std::getenv("TARNWICK_TEST_FULL_DISK") == nullptr) {
    GTEST_SKIP() << "the game folder is on no small disk (scripts/test-windows mounts one)";
  }
  const std::string disk_full = windows_error_text(ERROR_DISK_FULL);
  const std::string big(2 << 20, 'b');
  write_file(app_dir() / "profiles" / "p2" / "Mods" / "big.dll", big);
  write_tree(game_dir(), kEarlierLoader);
  write_file(game_dir() / "Mods" / "old.dll", "old");
  const Tree before = snapshot(game_dir());
  Program program;
  EXPECT_EQ(program.call("switch_profile", {{"profileId", "p2"}})["err"], disk_full);
  EXPECT_EQ(snapshot(game_dir()), before);
  EXPECT_EQ(
      program.call(
          "install_mod_to_profile",
          {{"profileId", "p1"},
           {"fileName", "big.dll"},
           {"modBytes", bytes_value(big)},
           {"modRef",
            {{"name", "Big"}, {"version", "1"}, {"hash", "hb"}, {"file_name", "big.dll"}}}})["err"],
      disk_full);
  // What the failed copy left is not this test's concern: the disk gets its room back.
  fs::remove_all(game_dir() / "Mods");
  write_file(game_dir() / "Mods" / "old.dll", "old");
  // Unpacking the loader keeps the reserve that downloads keep: far more than this disk has.
  EXPECT_EQ(
      program.call("install_smapi", {{"zipBytes", bytes_value(installer_of(kNewer))}})["err"],
      "The archive was not unpacked: its files would leave less than 64 MiB free on the disk");
  EXPECT_EQ(snapshot(game_dir()), before);
}

}  // namespace
}  // namespace tarnwick::testing
