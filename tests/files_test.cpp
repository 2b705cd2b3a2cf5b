// File reading and writing: hashing, I/O error texts and folder copies.
#include "commands/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/io_error.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// The hash comes back as lowercase hex text; a missing path gives the OS error as text, and a
// folder fails too.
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

// System errors get an "(os error N)" suffix with their code; the program's own IoFailure codes
// keep their bare message.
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
  // With that link gone the copy succeeds into the existing dest: a.txt is overwritten, keep.txt
  // stays, and link-to-a lands as an entry holding A.
  EXPECT_FALSE(copy_dir_recursive(src, dest));
  Tree expected = {{"a.txt", "A"},     {"sub", "<dir>"},   {"sub/b.txt", "B"},
                   {"empty", "<dir>"}, {"link-to-a", "A"}, {"keep.txt", "K"}};
  EXPECT_EQ(snapshot(dest), expected);

  // The source folder is empty and dest's parent "e" does not exist; the copy still succeeds and
  // creates both folders.
  const fs::path empty_dest = home.root() / "e" / "f";
  fs::create_directories(home.root() / "empty-src");
  EXPECT_FALSE(copy_dir_recursive(home.root() / "empty-src", empty_dest));
  EXPECT_TRUE(fs::is_directory(empty_dest));
}

// Nanoseconds since the epoch of an entry's last change of content, links not followed.
std::int64_t modified_ns(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  // 1'500'000'000 s and 987'654'321 ns give 1'500'000'000'987'654'321, well within int64.
  return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

TEST(Files, CopyKeepsPermissionsAndTimesOnManyFilesAtOnce) {
  TempHome home;
  const fs::path src = home.root() / "src";
  // More files than the copy keeps queued, in nested folders.
  Tree tree;
  // 1500 files across 40 Mod folders, with sizes i % 700 bytes (i = 0 and 700 give empty files)
  // and a fill letter that cycles through 26 letters.
  for (int i = 0; i < 1500; ++i) {
    tree["Mod" + std::to_string(i % 40) + "/assets/f" + std::to_string(i) + ".bin"] =
        std::string(static_cast<std::size_t>(i % 700), static_cast<char>('a' + i % 26));
  }
  tree["empty.txt"] = "";
  tree["Mod0/read-only.dll"] = "ro";
  tree["Mod0/tool.sh"] = "#!/bin/sh\n";
  write_tree(src, tree);
  // A read-only file and an executable check that permission bits are copied exactly, even where
  // the owner cannot write.
  fs::permissions(src / "Mod0" / "read-only.dll", fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(src / "Mod0" / "tool.sh", fs::perms::owner_all | fs::perms::group_read);
  // A time with nanoseconds that no clock reading of the copy would give.
  const struct timespec times[2] = {{1'600'000'000, 123'456'789}, {1'500'000'000, 987'654'321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (src / "Mod1" / "assets" / "f1.bin").c_str(), times, 0), 0);

  const fs::path dest = home.root() / "dest";
  ASSERT_FALSE(copy_dir_recursive(src, dest));
  EXPECT_EQ(snapshot(dest), snapshot(src));
  // Each copied entry must match its source in both modification time and permissions.
  for (const auto& [name, content] : tree) {
    const fs::path from = src / name;
    const fs::path to = dest / name;
    ASSERT_EQ(modified_ns(to), modified_ns(from)) << name;
    ASSERT_EQ(fs::status(to).permissions(), fs::status(from).permissions()) << name;
  }
  EXPECT_EQ(modified_ns(dest / "Mod1" / "assets" / "f1.bin"), 1'500'000'000'987'654'321);
}

TEST(Files, CopyFilterLeavesOutTopLevelNamesOnly) {
  TempHome home;
  const fs::path src = home.root() / "src";
  write_tree(src, {{"a.dll", "A"}, {"skip.part", "P"}, {"Pack/skip.part", "Q"}, {"skip", "<dir>"}});
  const fs::path dest = home.root() / "dest";
  // The filter sees entry names only at the top level: the top-level skip.part and the skip folder
  // are left out, but Pack/skip.part is copied.
  ASSERT_FALSE(copy_dir_recursive(src, dest, [](const fs::path& name) {
    return name.extension() != ".part" && name != "skip";
  }));
  EXPECT_EQ(snapshot(dest), (Tree{{"a.dll", "A"}, {"Pack", "<dir>"}, {"Pack/skip.part", "Q"}}));
}

TEST(Files, CopyStopsAtTheFirstFailureAndGivesItBack) {
  TempHome home;
  struct Case {
    const char* what;
    void (*make_bad)(const fs::path& dir);
    std::errc error;
  };
  // Each case hides one bad entry in Sub3 among 600 files spread over 7 folders, and the copy must
  // return exactly that entry's error.
  const Case cases[] = {
      {"fifo", [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "bad").c_str(), 0644), 0); },
       std::errc::not_supported},
      {"dangling link", [](const fs::path& dir) { fs::create_symlink(dir / "gone", dir / "bad"); },
       std::errc::no_such_file_or_directory},
      {"link to a folder",
       [](const fs::path& dir) { fs::create_directory_symlink(dir.parent_path(), dir / "bad"); },
       std::errc::is_a_directory},
  };
  for (const Case& c : cases) {
    const fs::path src = home.root() / c.what;
    Tree tree;
    for (int i = 0; i < 600; ++i)
      tree["Sub" + std::to_string(i % 7) + "/f" + std::to_string(i)] = "x";
    write_tree(src, tree);
    c.make_bad(src / "Sub3");
    const std::error_code failed = copy_dir_recursive(src, home.root() / "out" / c.what);
    EXPECT_EQ(failed, c.error) << c.what << ": " << failed.message();
  }
}

TEST(Files, CopyOfManySmallFilesNamesAFullDisk) {
  TempHome home;
  // A 1 MiB disk (1 << 20 bytes), while 400 files of 8000 bytes need about 3.2 MB, so the copy
  // runs out of space.
  SmallDisk disk(home.root() / "disk", std::uint64_t{1} << 20);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  const fs::path src = home.root() / "src";
  Tree tree;
  for (int i = 0; i < 400; ++i)
    tree["M" + std::to_string(i % 9) + "/f" + std::to_string(i)] = std::string(8000, 'z');
  write_tree(src, tree);
  const std::error_code failed = copy_dir_recursive(src, home.root() / "disk" / "dest");
  EXPECT_EQ(io_error_to_string(failed), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace tarnwick::testing
