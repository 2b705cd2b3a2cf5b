// The file commands and the game folder lookups on Windows: UTF-8 paths with names outside
// ASCII, SHA-256 through BCrypt, and Windows errors in the answers' texts.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/platform.hpp"
#include "program.hpp"
#include "tree.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Program folders are cleared on both construction and destruction; dir_ lies under the system
// temp folder, so it is removed separately.
class Files : public ::testing::Test {
 protected:
  Files() { clear_program_folders(); }
  ~Files() override {
    clear_program_folders();
    platform::remove_tree(dir_);
  }

  Program program_;
  // The name mixes accented Latin and CJK characters, so any path the commands take as UTF-8 must
  // be converted to its wide Windows form without loss.
  const fs::path dir_ = fs::temp_directory_path() / u8"tarnwick files ü 模组";
};

TEST_F(Files, ConfigWrittenReadAndHashedUnderNamesOutsideAscii) {
  const std::string path = utf8(dir_ / u8"настройки.json");
  fs::create_directories(dir_);
  // The "\r\n" read back unchanged shows that the commands do no newline translation.
  const std::string content = "{\"ключ\": \"✓\"}\r\n";
  json written = program_.call("write_config_file", {{"path", path}, {"content", content}});
  EXPECT_EQ(written, (json{{"ok", nullptr}})) << written.dump();
  EXPECT_EQ(read_file(dir_ / u8"настройки.json"), content);
  EXPECT_EQ(program_.call("read_config_file", {{"path", path}})["ok"], content);

  // SHA-256 through BCrypt, of the file and of an empty one.
  EXPECT_EQ(program_.call("compute_file_hash", {{"path", path}})["ok"],
            "162e7b3538dd3c61820ef1181d1c05cb1d4862a5e56a06fd47d29ba7b01bd248");
  // An empty file must hash too, not fail on a zero-length read.
  write_file(dir_ / u8"empty ü", "");
  EXPECT_EQ(program_.call("compute_file_hash", {{"path", utf8(dir_ / u8"empty ü")}})["ok"],
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(Files, WindowsErrorsInTheTexts) {
  fs::create_directories(dir_);
  const std::string missing = utf8(dir_ / "missing.json");
  // The expected texts come from windows_error_text for each code, so the commands must pass the
  // system's message through.
  EXPECT_EQ(program_.call("read_config_file", {{"path", missing}})["err"],
            windows_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(program_.call("compute_file_hash", {{"path", missing}})["err"],
            windows_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(program_.call("write_config_file",
                          {{"path", utf8(dir_ / "no" / "x.json")}, {"content", ""}})["err"],
            windows_error_text(ERROR_PATH_NOT_FOUND));

  write_file(dir_ / "held.json", "{}");
  // Share mode 0 forbids any other open while this handle lives, so reading and writing both fail
  // with a sharing violation.
  HANDLE held = CreateFileW((dir_ / "held.json").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string path = utf8(dir_ / "held.json");
  EXPECT_EQ(program_.call("read_config_file", {{"path", path}})["err"],
            windows_error_text(ERROR_SHARING_VIOLATION));
  // Nor can it be opened for writing while it is held.
  EXPECT_EQ(program_.call("write_config_file", {{"path", path}, {"content", "x"}})["err"],
            windows_error_text(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  // The content is unchanged after the handle closes, so the refused write left the file
  // untouched.
  EXPECT_EQ(read_file(dir_ / "held.json"), "{}");
}

TEST_F(Files, WriteRefusesAReadOnlyFileAndKeepsAttributesAndOtherNames) {
  fs::create_directories(dir_);
  const fs::path file = dir_ / "profile.json";
  write_file(file, "kept");
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(program_.call("write_config_file", {{"path", utf8(file)}, {"content", "x"}})["err"],
            windows_error_text(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read_file(file), "kept");
  // The refused write also keeps the read-only attribute set.
  EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // A file of one name is replaced whole and keeps its attributes.
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  json answer = program_.call("write_config_file", {{"path", utf8(file)}, {"content", "first"}});
  ASSERT_EQ(answer, (json{{"ok", nullptr}})) << answer.dump();
  // The snapshot holds only profile.json, so replacing the file whole leaves no other file behind
  // in the folder.
  EXPECT_EQ(snapshot(dir_), (Tree{{"profile.json", "first"}}));
  EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));

  // A file of two names is written in place: both names show the new content.
  if (!CreateHardLinkW((dir_ / "other name.json").c_str(), file.c_str(), nullptr)) {
    GTEST_SKIP() << "this system makes no hard links";
  }
  // With a second name the file must be written in place; replacing it would break the link, and
  // "other name.json" would keep the old content.
  answer = program_.call("write_config_file", {{"path", utf8(file)}, {"content", "new"}});
  ASSERT_EQ(answer, (json{{"ok", nullptr}})) << answer.dump();
  EXPECT_EQ(snapshot(dir_), (Tree{{"other name.json", "new"}, {"profile.json", "new"}}));
}

TEST_F(Files, GameModsFolderLookups) {
  // Both lookups answer "ok" with null while no game folder exists, rather than an error.
  EXPECT_EQ(program_.call("get_game_mods_dir"), (json{{"ok", nullptr}}));
  EXPECT_EQ(program_.call("get_stardew_mods_dir"), (json{{"ok", nullptr}}));
  fs::create_directories(game_dir());
  const std::string mods = utf8(game_dir() / "Mods");
  EXPECT_EQ(program_.call("get_stardew_mods_dir")["ok"], mods);
  // get_stardew_mods_dir only reports the path, while get_game_mods_dir also creates the folder.
  EXPECT_FALSE(fs::exists(game_dir() / "Mods"));
  EXPECT_EQ(program_.call("get_game_mods_dir")["ok"], mods);
  EXPECT_TRUE(fs::is_directory(game_dir() / "Mods"));
  EXPECT_EQ(mods.rfind("C:\\Program Files (x86)\\Steam\\", 0), 0u) << mods;
}

// The shell's own path for a request: the permission check, the plugins and the handler.
TEST(RequestPath, PluginsBehindThePermissionCheckAndUnknownNames) {
  // The permission check runs before any handler: an unknown plugin command is refused by the ACL,
  // an unknown plain command is reported as not found, and the fs plugin refuses a path outside
  // its scope.
  Program program;
  EXPECT_EQ(program.call("plugin:app|name")["ok"], "Tarnwick");
  EXPECT_EQ(program.call("plugin:nothing|at_all")["err"],
            "Command plugin:nothing|at_all not allowed by ACL");
  json answer = program.call("plugin:fs|read_text_file", {{"path", "C:\\windows\\win.ini"}});
  ASSERT_TRUE(answer["err"].is_string()) << answer.dump();
  EXPECT_NE(answer["err"].get<std::string>().find("forbidden path: C:\\windows\\win.ini"),
            std::string::npos)
      << answer.dump();
  EXPECT_EQ(program.call("no_such_command")["err"], "Command no_such_command not found");
}

}  // namespace
}  // namespace tarnwick::testing
