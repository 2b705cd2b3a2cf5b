// File reading and writing on Windows: the folder copy.
#include "commands/files.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"
#include "tree.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace tarnwick::testing
