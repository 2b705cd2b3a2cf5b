// The state store on Windows: "state.json" through the Windows file calls, the folder copy,
// UTF-16 paths, and the program folder in the user's roaming folder.
#include "commands/store.hpp"

#include <gtest/gtest.h>
#include <windows.h>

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

TEST(FolderCopy, CopiesTheTreeOverwritingFilesAndKeepingOthers) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  write_tree(src,
             {{"a.txt", "A"}, {"sub/b.txt", "B"}, {"sub/deeper/ü.txt", "Ü"}, {"empty", "<dir>"}});
  const fs::path dest = dir.path() / "out" / "dest";
  write_tree(dest, {{"a.txt", "old"}, {"keep.txt", "K"}});
  EXPECT_FALSE(copy_dir_recursive(src, dest));
  Tree expected = snapshot(src);
  expected["keep.txt"] = "K";
  EXPECT_EQ(snapshot(dest), expected);

  fs::create_directories(dir.path() / "empty-src");
  EXPECT_FALSE(copy_dir_recursive(dir.path() / "empty-src", dir.path() / "e" / "f"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "e" / "f"));

  auto missing = copy_dir_recursive(dir.path() / "missing", dir.path() / "m");
  EXPECT_EQ(missing.category(), std::system_category());
  EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
}

TEST(FolderCopy, FirstFailureStopsTheCopy) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  write_tree(src, {{"a.txt", "A"}});
  // A folder where the copy of a.txt should go: the file copy fails.
  const fs::path dest = dir.path() / "dest";
  write_tree(dest, {{"a.txt/inside", "I"}});
  auto failed = copy_dir_recursive(src, dest);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed.category(), std::system_category());
  EXPECT_EQ(snapshot(dest), (Tree{{"a.txt", "<dir>"}, {"a.txt/inside", "I"}}));
}

TEST(Paths, Utf8AndUtf16) {
  const fs::path name = path_from_utf8("Ünï €𝄞");
  EXPECT_EQ(name.wstring(), L"\u00DCn\u00EF \u20AC\U0001D11E");
  EXPECT_EQ(path_to_utf8(name), "Ünï €𝄞");
  // A lone surrogate is no Unicode text; the lossy form replaces it.
  for (const wchar_t* unpaired : {L"a\xD800", L"a\xDC00", L"a\xD800\xD800"}) {
    EXPECT_EQ(path_to_utf8(fs::path(unpaired)), std::nullopt);
  }
  EXPECT_EQ(path_to_utf8_lossy(fs::path(L"a\xD800"
                                        L"b\xDC00")),
            "a\uFFFDb\uFFFD");
  EXPECT_EQ(path_to_utf8_lossy(name), "Ünï €𝄞");
  EXPECT_EQ(profile_mods_dir("C:\\app", "é-id").wstring(), L"C:\\app\\profiles\\\u00E9-id\\Mods");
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
  EXPECT_EQ(load_profiles(), default_app_state());
  EXPECT_FALSE(fs::exists(app_data_dir()));
  ASSERT_TRUE(save_state_cmd(sample_state()));
  EXPECT_EQ(read_file(app_data_dir() / "state.json"), app_state_to_json_pretty(sample_state()));
  EXPECT_EQ(load_profiles(), sample_state());

  // An unreadable stored file is neither shown nor replaced.
  write_file(app_data_dir() / "state.json", "{");
  EXPECT_EQ(load_profiles(), default_app_state());
  EXPECT_FALSE(save_state_cmd(sample_state()));
  EXPECT_EQ(read_file(app_data_dir() / "state.json"), "{");
}

}  // namespace
}  // namespace tarnwick::testing
