// The Windows platform layer: known folders, the game folder, system error texts, threads,
// folder trees and processes.
#include "platform/platform.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>

#include "base/utf8.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "temp_dir.hpp"
#include "tree.hpp"

// In kernel32 since Windows 10 version 1607; the mingw-w64 headers do not declare it.
extern "C" HRESULT WINAPI GetThreadDescription(HANDLE thread, PWSTR* description);

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

fs::path env_path(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? fs::path(value) : fs::path();
}

TEST(Folders, KnownFoldersOfTheUser) {
  // The system also hands these folders to every process as APPDATA and LOCALAPPDATA.
  ASSERT_FALSE(env_path(L"APPDATA").empty());
  EXPECT_EQ(platform::roaming_app_data_dir(), env_path(L"APPDATA"));
  EXPECT_EQ(platform::local_app_data_dir(), env_path(L"LOCALAPPDATA"));
  EXPECT_EQ(app_data_dir(), env_path(L"APPDATA") / "Fernhollow");
  EXPECT_EQ(platform::game_folder().wstring(),
            L"C:\\Program Files (x86)\\Steam\\steamapps\\common\\Stardew Valley");
}

TEST(Folders, FindGamePathNeedsSomeEntryThere) {
  const fs::path game = platform::game_folder();
  if (fs::exists(game)) {
    EXPECT_EQ(find_game_path(), game);
    GTEST_SKIP() << "the game is installed here; it is left untouched";
  }
  EXPECT_EQ(find_game_path(), std::nullopt);
  // Make the folder, then a file in its place; remove only what was made.
  fs::path made = game;
  while (!fs::exists(made.parent_path())) made = made.parent_path();
  fs::create_directories(game);
  EXPECT_EQ(find_game_path(), game);
  fs::remove(game);
  write_file(game, "");
  EXPECT_EQ(find_game_path(), game);
  fs::remove_all(made);
}

std::string error_text(int code) {
  return io_error_to_string(std::error_code(code, std::system_category()));
}

// The system's words differ between Windows and wine and between languages: only the form
// is checked, "<message> (os error N)", the message one line without trailing white space.
void expect_os_error_form(const std::string& text, int code) {
  const std::string suffix = " (os error " + std::to_string(code) + ")";
  ASSERT_GT(text.size(), suffix.size()) << text;
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
  const std::string message = text.substr(0, text.size() - suffix.size());
  EXPECT_FALSE(std::isspace(static_cast<unsigned char>(message.back()))) << text;
  EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_TRUE(is_valid_utf8(message)) << text;
}

TEST(OsErrors, SystemMessageWithItsNumber) {
  for (int code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                   ERROR_SHARING_VIOLATION, ERROR_ALREADY_EXISTS}) {
    expect_os_error_form(error_text(code), code);
  }
  // Different numbers, different messages.
  EXPECT_NE(error_text(ERROR_FILE_NOT_FOUND).substr(0, 10),
            error_text(ERROR_ACCESS_DENIED).substr(0, 10));
  // A number without a message still carries its number.
  expect_os_error_form(error_text(0x3FFFFFF0), 0x3FFFFFF0);
}

TEST(OsErrors, FailedCallsReportTheSystemNumber) {
  TempDir dir;
  auto missing = platform::File::open_read(dir.path() / "missing");
  ASSERT_FALSE(missing);
  expect_os_error_form(io_error_to_string(missing.error()), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  auto deeper = platform::File::open_read(dir.path() / "missing" / "file");
  ASSERT_FALSE(deeper);
  expect_os_error_form(io_error_to_string(deeper.error()), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(deeper.error(), std::errc::no_such_file_or_directory);
}

TEST(OsErrors, OtherErrorsKeepTheirOwnDescription) {
  // errno values of the C runtime are not the system's numbers.
  const std::error_code c_runtime = std::make_error_code(std::errc::permission_denied);
  EXPECT_EQ(io_error_to_string(c_runtime), c_runtime.message());
  EXPECT_EQ(io_error_to_string(make_error_code(IoFailure::invalid_utf8)),
            "stream did not contain valid UTF-8");
}

TEST(Threads, RunsTheBodyWithAReservedStackAndName) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  const DWORD caller = GetCurrentThreadId();
  DWORD body_thread = caller;
  ULONG_PTR low = 0, high = 0;
  std::wstring name;
  auto ran = platform::run_on_thread(kStack, "app-context", [&] {
    body_thread = GetCurrentThreadId();
    GetCurrentThreadStackLimits(&low, &high);
    PWSTR description = nullptr;
    if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &description))) {
      name = description;
      LocalFree(description);
    }
  });
  ASSERT_TRUE(ran) << ran.error();
  // The body has ended when run_on_thread returns.
  EXPECT_NE(body_thread, caller);
  EXPECT_EQ(high - low, kStack);
  EXPECT_EQ(name, L"app-context");
}

TEST(Threads, AStackThatCannotBeReservedFailsWithTheSystemText) {
  bool ran_body = false;
  auto ran = platform::run_on_thread(std::size_t{1} << 62, "too-big", [&] { ran_body = true; });
  ASSERT_FALSE(ran);
  EXPECT_FALSE(ran_body);
  const std::size_t at = ran.error().rfind(" (os error ");
  ASSERT_NE(at, std::string::npos) << ran.error();
  EXPECT_GT(at, 0u);
  EXPECT_EQ(ran.error().back(), ')');
}

TEST(Trees, RemoveTreeAndRenameEntry) {
  TempDir dir;
  const fs::path root = dir.path() / "tree";
  write_tree(root, {{"a/b/c.txt", "c"}, {"a/d.txt", "d"}, {"e", "<dir>"}});
  EXPECT_FALSE(platform::remove_tree(root / "a"));
  EXPECT_EQ(snapshot(root), (Tree{{"e", "<dir>"}}));
  EXPECT_FALSE(platform::remove_tree(root / "missing"));

  // A folder takes the place of an empty folder, not of one that holds files.
  write_tree(root, {{"from/f.txt", "f"}, {"full/g.txt", "g"}});
  EXPECT_TRUE(platform::rename_entry(root / "from", root / "full"));
  EXPECT_FALSE(platform::rename_entry(root / "from", root / "e"));
  EXPECT_EQ(snapshot(root),
            (Tree{{"e", "<dir>"}, {"e/f.txt", "f"}, {"full", "<dir>"}, {"full/g.txt", "g"}}));
}

TEST(Names, WhatWindowsCannotHoldIsRefused) {
  for (const char* refused :
       {"CON", "con",  "Con.txt",   "CON.tar.gz", "CON .txt", "PRN",         "AUX.dll",
        "nul", "COM1", "com9.json", "LPT1",       "lpt5.x",   "COM\xC2\xB9", "LPT\xC2\xB3.txt",
        "a.",  "a ",   "...",       "a<b",        "a>b",      "a:b",         "a\"b",
        "a|b", "a?b",  "a*b",       "tab\tin",    "\x7f\x01"}) {
    EXPECT_TRUE(platform::unusable_entry_name(refused)) << refused;
    EXPECT_FALSE(check_entry_name(refused)) << refused;
  }
  for (const char* accepted : {"CONSOLE", "con_", "xCON", "COM0", "COM10", "LPT", "COMA", "a.b",
                               ".hidden", "..a", " lead", "NULL.txt", "Ünï 模组", "a\x7f"}) {
    EXPECT_FALSE(platform::unusable_entry_name(accepted)) << accepted;
    EXPECT_TRUE(check_entry_name(accepted)) << accepted;
  }
}

TEST(Processes, ThisOneRuns) {
  EXPECT_TRUE(platform::process_running(platform::current_process_id()));
  EXPECT_FALSE(platform::process_running(0xFFFFFFF0u));
}

}  // namespace
// Run in a process of its own by the test below (and skipped when ctest runs it): takes the
// lock named by TARNWICK_TEST_LOCK_FILE, says so beside it, holds it a moment, and says when it
// lets go.
TEST(FileLocks, HeldByAnotherProcess) {
  const wchar_t* name = _wgetenv(L"TARNWICK_TEST_LOCK_FILE");
  if (name == nullptr) GTEST_SKIP() << "run by ALockHeldByAnotherProcessIsWaitedFor";
  const fs::path file = name;
  auto lock = platform::FileLock::acquire(file, std::chrono::minutes(1));
  ASSERT_TRUE(lock);
  write_tree(file.parent_path(), {{"held", "1"}});
  Sleep(500);
  write_tree(file.parent_path(), {{"released", "1"}});
}

TEST(FileLocks, ALockHeldByAnotherProcessIsWaitedFor) {
  TempDir dir;
  const fs::path file = dir.path() / "state.lock";
  wchar_t exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  std::wstring command =
      L"\"" + std::wstring(exe) + L"\" --gtest_filter=FileLocks.HeldByAnotherProcess";
  SetEnvironmentVariableW(L"TARNWICK_TEST_LOCK_FILE", file.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(L"TARNWICK_TEST_LOCK_FILE", nullptr);
  ASSERT_TRUE(started);
  for (int i = 0; i < 3000 && !fs::exists(dir.path() / "held"); ++i) Sleep(10);
  ASSERT_TRUE(fs::exists(dir.path() / "held"));
  {
    // Taken only once the other process has let go.
    auto mine = platform::FileLock::acquire(file, std::chrono::minutes(1));
    ASSERT_TRUE(mine);
    EXPECT_TRUE(fs::exists(dir.path() / "released"));
  }
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace tarnwick::testing
