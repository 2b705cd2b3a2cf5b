// The state store on Windows: "state.json" through the Windows file calls, and the program
// folder in the user's roaming folder.
#include "commands/state_store.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include "commands/paths.hpp"
#include "open_elsewhere.hpp"
#include "temp_dir.hpp"
#include "tree.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

AppState sample_state() {
  AppState state = default_app_state();
  state.active_profile_id = "id1";
  state.profiles.push_back(Profile{
      "id1", "Ünï", {ModRef{"n", "1", "h", "f.zip_extracted", R"("pinned":true)"}}, R"("c":[])"});
  // A newer version's member, kept through the file.
  state.other_members = R"("schema":{"v":2})";
  return state;
}

bool ends_with_os_error(const std::string& text) {
  const std::size_t at = text.rfind(" (os error ");
  return at != std::string::npos && at > 0 && text.back() == ')';
}

TEST(StateFile, SavedAndReadBackAndReplacedWhole) {
  TempDir dir;
  const fs::path app = dir.path() / "not" / "yet" / "Fernhollow";
  EXPECT_EQ(load_state(app), default_app_state());
  ASSERT_TRUE(save_state(app, sample_state()));
  EXPECT_EQ(load_state(app), sample_state());
  // The rename replaces the existing file.
  ASSERT_TRUE(save_state(app, default_app_state()));
  EXPECT_EQ(snapshot(app), (Tree{{"state.json", app_state_to_json_pretty(default_app_state())}}));
}

TEST(StateFile, UnreadableFileFailsAndKeepsItsBytes) {
  TempDir dir;
  const fs::path app = dir.path();
  write_file(app / "state.json", "\xEF\xBB\xBF" + app_state_to_json_pretty(sample_state()));
  auto with_bom = load_state(app);
  ASSERT_FALSE(with_bom);
  EXPECT_NE(with_bom.error().find("expected value at line 1 column 1"), std::string::npos);

  write_file(app / "state.json", app_state_to_json_pretty(sample_state()));
  OpenElsewhere locked(app / "state.json", 0);
  ASSERT_TRUE(locked.is_open());
  auto held = load_state(app);
  ASSERT_FALSE(held);
  EXPECT_NE(held.error().find(" (os error 32)"), std::string::npos) << held.error();
}

TEST(StateFile, FailedSaveKeepsThePreviousFileAndNoTemporaryFile) {
  TempDir dir;
  const fs::path app = dir.path() / "Fernhollow";
  ASSERT_TRUE(save_state(app, sample_state()));
  const Tree before = snapshot(app);
  {
    // A reader that does not share deletion keeps the file from being replaced.
    OpenElsewhere reader(app / "state.json", FILE_SHARE_READ);
    ASSERT_TRUE(reader.is_open());
    auto saved = save_state(app, default_app_state());
    ASSERT_FALSE(saved);
    EXPECT_TRUE(ends_with_os_error(saved.error())) << saved.error();
    EXPECT_EQ(snapshot(app), before);
  }
  // A folder in the way of "state.json", and a file in the way of the program folder.
  fs::remove(app / "state.json");
  write_tree(app / "state.json", {{"keep", "K"}});
  auto onto_folder = save_state(app, default_app_state());
  ASSERT_FALSE(onto_folder);
  EXPECT_TRUE(ends_with_os_error(onto_folder.error())) << onto_folder.error();
  EXPECT_EQ(snapshot(app), (Tree{{"state.json", "<dir>"}, {"state.json/keep", "K"}}));

  write_file(dir.path() / "file", "F");
  auto under_file = save_state(dir.path() / "file" / "Fernhollow", default_app_state());
  ASSERT_FALSE(under_file);
  EXPECT_TRUE(ends_with_os_error(under_file.error())) << under_file.error();
}

// These tests use the user's own program folder, so they run only where none exists yet,
// and remove it afterwards.
class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fs::exists(app_data_dir())) GTEST_SKIP() << "a program folder exists; left untouched";
    owned_ = true;
  }
  void TearDown() override {
    std::error_code ec;
    if (owned_) fs::remove_all(app_data_dir(), ec);
  }

 private:
  bool owned_ = false;
};

TEST_F(ProgramFolder, SaveStateCmdAndLoadProfilesUseTheRoamingFolder) {
  StateStore store(app_data_dir());
  const auto answer_of = [](const AppState& state) { return app_state_to_json_response(state); };
  EXPECT_EQ(load_profiles(store).text, answer_of(default_app_state()));
  EXPECT_FALSE(fs::exists(app_data_dir()));
  ASSERT_TRUE(save_state_cmd(store, sample_state()));
  EXPECT_EQ(read_file(app_data_dir() / "state.json"), app_state_to_json_pretty(sample_state()));
  EXPECT_EQ(load_profiles(store).text, answer_of(sample_state()));

  // An unreadable stored file is neither shown nor replaced.
  write_file(app_data_dir() / "state.json", "{");
  EXPECT_EQ(load_profiles(store).text, answer_of(default_app_state()));
  EXPECT_FALSE(save_state_cmd(store, sample_state()));
  EXPECT_EQ(read_file(app_data_dir() / "state.json"), "{");
}

}  // namespace
}  // namespace tarnwick::testing
