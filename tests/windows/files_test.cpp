// File reading and writing on Windows: the folder copy.
#include "commands/files.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>

#include "commands/tree_diff.hpp"
#include "temp_dir.hpp"
#include "tree.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// Copies into a destination that already holds files: a.txt is overwritten, keep.txt survives, and
// the snapshot marks folders as "<dir>", so the empty folder must reappear too.
TEST(FolderCopy, CopiesTheTreeOverwritingFilesAndKeepingOthers) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  write_tree(src,
             {{"a.txt", "A"}, {"sub/b.txt", "B"}, {"sub/deeper/ü.txt", "Ü"}, {"empty", "<dir>"}});
  const fs::path dest = dir.path() / "out" / "dest";
  write_tree(dest, {{"a.txt", "old"}, {"keep.txt", "K"}});
  // The result is an error code that converts to false on success.
  EXPECT_FALSE(copy_dir_recursive(src, dest));
  Tree expected = snapshot(src);
  expected["keep.txt"] = "K";
  EXPECT_EQ(snapshot(dest), expected);

  fs::create_directories(dir.path() / "empty-src");
  // An empty source still makes the destination, together with its missing parent "e".
  EXPECT_FALSE(copy_dir_recursive(dir.path() / "empty-src", dir.path() / "e" / "f"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "e" / "f"));

  auto missing = copy_dir_recursive(dir.path() / "missing", dir.path() / "m");
  // A missing source gives the system's own number, which still compares equal to the portable
  // no_such_file_or_directory condition.
  EXPECT_EQ(missing.category(), std::system_category());
  EXPECT_EQ(missing, std::errc::no_such_file_or_directory);
}

TEST(FolderCopy, FirstFailureStopsTheCopy) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  write_tree(src, {{"a.txt", "A"}});
  // A folder where the copy of a.txt should go: the file copy fails.
  const fs::path dest = dir.path() / "dest";
  // The file inside makes a.txt a folder in the destination.
  write_tree(dest, {{"a.txt/inside", "I"}});
  auto failed = copy_dir_recursive(src, dest);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed.category(), std::system_category());
  // The failed copy neither replaced nor emptied the folder in its way.
  EXPECT_EQ(snapshot(dest), (Tree{{"a.txt", "<dir>"}, {"a.txt/inside", "I"}}));
}

// A file's last write time, 100 ns steps since 1601.
std::uint64_t last_write(const fs::path& path) {
  // The raw FILETIME compares two files to the 100 ns step, with no clock conversion by the
  // library between them.
  WIN32_FILE_ATTRIBUTE_DATA data;
  EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) << path;
  return (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

// 300 files spread by i % 7 over Mod0 to Mod6 (f0, f7, f14 and so on land in Mod0), plus one file
// set a day back.
TEST(FolderCopy, KeepsTimesSoThatAComparisonFindsOnlyWhatChanged) {
  TempDir dir;
  const fs::path src = dir.path() / "src";
  Tree tree;
  for (int i = 0; i < 300; ++i)
    tree["Mod" + std::to_string(i % 7) + "/f" + std::to_string(i)] = "x";
  tree["config.json"] = "{}";
  write_tree(src, tree);
  // An old time, as for a file installed earlier.
  fs::last_write_time(src / "config.json",
                      fs::last_write_time(src / "config.json") - std::chrono::hours(24));
  const fs::path dest = dir.path() / "dest";
  ASSERT_FALSE(copy_dir_recursive(src, dest));
  // The copy keeps the source's write time exactly, not the time of copying.
  EXPECT_EQ(last_write(dest / "config.json"), last_write(src / "config.json"));

  // Identical times and contents on both sides leave nothing to report.
  auto unchanged = changed_entries(dest, src);
  ASSERT_TRUE(unchanged) << tree_diff_error_text(unchanged.error());
  EXPECT_TRUE(unchanged->empty());

  write_file(dest / "config.json", "[]");
  write_file(dest / "Mod3" / "new.txt", "n");
  auto changed = changed_entries(dest, src);
  ASSERT_TRUE(changed) << tree_diff_error_text(changed.error());
  std::vector<std::string> names;
  for (const fs::path& p : *changed) names.push_back(p.generic_string());
  // Sorted, so the check does not depend on the order in which changed_entries lists entries.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Mod3/new.txt", "config.json"}));
}

}  // namespace
}  // namespace tarnwick::testing
