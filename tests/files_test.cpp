// File reading and writing: hashing, I/O error texts and folder copies.
#include "commands/files.hpp"

#include <gtest/gtest.h>

#include "commands/io_error.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

TEST(Files, HashFile) {
  TempHome home;
  write_file(home.root() / "empty", "");
  EXPECT_EQ(hash_file(home.root() / "empty"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  write_file(home.root() / "block", std::string(65536, 'a'));
  EXPECT_EQ(hash_file(home.root() / "block"),
            "bf718b6f653bebc184e1479f1935b8da974d701b893afcf49e701f3e2f9f9c5a");
  auto missing = hash_file(home.root() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(hash_file(home.root()));
}

TEST(Files, IoErrorText) {
  EXPECT_EQ(io_error_to_string(std::error_code(2, std::system_category())),
            "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_to_string(make_error_code(IoFailure::invalid_utf8)),
            "stream did not contain valid UTF-8");
}

TEST(Files, CopyDirRecursive) {
  TempHome home;
  const fs::path src = home.root() / "src";
  write_tree(src, {{"a.txt", "A"}, {"sub/b.txt", "B"}, {"empty", "<dir>"}});
  fs::create_directory_symlink(src / "sub", src / "link-to-sub");
  fs::create_symlink(src / "a.txt", src / "link-to-a");
  const fs::path dest = home.root() / "out" / "dest";
  write_tree(dest, {{"a.txt", "old"}, {"keep.txt", "K"}});

  // A link to a folder is handed to the file copy, which refuses a folder.
  EXPECT_TRUE(copy_dir_recursive(src, dest));
  fs::remove(src / "link-to-sub");
  EXPECT_FALSE(copy_dir_recursive(src, dest));
  Tree expected = {{"a.txt", "A"},     {"sub", "<dir>"},   {"sub/b.txt", "B"},
                   {"empty", "<dir>"}, {"link-to-a", "A"}, {"keep.txt", "K"}};
  EXPECT_EQ(snapshot(dest), expected);

  const fs::path empty_dest = home.root() / "e" / "f";
  fs::create_directories(home.root() / "empty-src");
  EXPECT_FALSE(copy_dir_recursive(home.root() / "empty-src", empty_dest));
  EXPECT_TRUE(fs::is_directory(empty_dest));
}

}  // namespace
}  // namespace tarnwick::testing
