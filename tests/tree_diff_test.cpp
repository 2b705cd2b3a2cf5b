// Telling what a copy of a folder tree gained or changed since copy_dir_recursive made it.
#include "commands/tree_diff.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// Sorting generic strings makes the comparison independent of result order and of path separators.
std::vector<std::string> sorted(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

// AT_SYMLINK_NOFOLLOW sets the times of a link itself. Both access and modification time become
// `at`. A failed ASSERT returns only from this helper.
void set_modified(const fs::path& path, const struct timespec& at) {
  const struct timespec times[2] = {at, at};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct TreeDiff : ::testing::Test {
  TempHome home;
  const fs::path original = home.root() / "profile";
  const fs::path copy = home.root() / "game";

  void SetUp() override {
    // The layout covers top-level and nested files, an empty folder, and a folder that cases later
    // remove or replace.
    write_tree(original, {{"a.dll", "aaaa"},
                          {"config.json", "{}"},
                          {"Pack/manifest.json", "{\"v\":1}"},
                          {"Pack/assets/x.png", "png"},
                          {"Pack/Empty", "<dir>"},
                          {"Old/gone.txt", "g"},
                          {"same", "s"}});
    // The copy takes a link to a file as the file.
    fs::create_symlink("a.dll", original / "followed");
    // Times well in the past, as for files installed earlier: a write of the copy now differs
    // from them even on a clock that moves in coarse steps.
    long n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(original)) {
      // Each entry gets its own old time, at second 1'500'000'000 plus 1, 2, 3… nanoseconds, so a
      // time copied to the wrong file would differ.
      set_modified(entry.path(), {1'500'000'000, ++n});
    }
    // These links are made after the times are set, and the copy's filter leaves them out.
    fs::create_symlink("a.dll", original / "link");
    fs::create_directory_symlink("Pack", original / "dirlink");
    make_copy();
  }

  // The copy as a switch makes it, with the links that it holds as links (brought back from
  // the game as themselves).
  void make_copy() {
    fs::remove_all(copy);
    // copy_dir_recursive returns a falsy value on success. The filter skips the two links, which
    // are then recreated in the copy as links, while "followed" is copied as the file it points
    // to.
    ASSERT_FALSE(copy_dir_recursive(
        original, copy, [](const fs::path& name) { return name != "link" && name != "dirlink"; }));
    fs::create_symlink("a.dll", copy / "link");
    fs::create_directory_symlink("Pack", copy / "dirlink");
  }
};

TEST_F(TreeDiff, AFreshCopyHoldsNothingNew) {
  // Compares the copy against the original it was made from; the result is either the paths or an
  // error with its path.
  auto changed = changed_entries(copy, original);
  ASSERT_TRUE(changed) << changed.error().path << ": " << changed.error().error.message();
  EXPECT_EQ(sorted(*changed), std::vector<std::string>{}) << "the copy keeps sizes and times";
}

TEST_F(TreeDiff, GivesWhatTheCopyGainedOrHoldsOtherwise) {
  struct Case {
    const char* what;
    void (*change)(const fs::path& copy);
    std::vector<std::string> changed;
  };
  // Each case starts from a fresh copy and lists the paths the diff must report, sorted.
  const Case cases[] = {
      {"rewritten, same size",
       [](const fs::path& c) { write_file(c / "config.json", "[]"); },
       {"config.json"}},
      {"other size, time put back",
       [](const fs::path& c) {
         // Putting the old time back shows that a size change alone is reported.
         const auto before = fs::last_write_time(c / "a.dll");
         write_file(c / "a.dll", "aaaaa");
         fs::last_write_time(c / "a.dll", before);
       },
       {"a.dll"}},
      {"same size, time one nanosecond on",
       [](const fs::path& c) {
         struct stat st;
         ASSERT_EQ(::stat((c / "same").c_str(), &st), 0);
         // The modulo keeps the nanosecond field in range; 999'999'999 wraps to 0, which still
         // differs from the old time.
         st.st_mtim.tv_nsec = (st.st_mtim.tv_nsec + 1) % 1'000'000'000;
         set_modified(c / "same", st.st_mtim);
       },
       {"same"}},
      {"new file deep inside",
       [](const fs::path& c) { write_file(c / "Pack/assets/y.png", "y"); },
       {"Pack/assets/y.png"}},
      {"new folder, given whole",
       [](const fs::path& c) {
         // Only the new top folder is reported, not the entries inside it.
         write_tree(c / "NewMod", {{"m.json", "m"}, {"sub/n", "n"}});
       },
       {"NewMod"}},
      {"removed entries are not given",
       [](const fs::path& c) {
         // Removed entries are not reported.
         fs::remove_all(c / "Old");
         fs::remove(c / "a.dll");
       },
       {}},
      {"file where a folder was, folder where a file was",
       [](const fs::path& c) {
         // A change of type in either direction is reported at the path itself.
         fs::remove_all(c / "Old");
         write_file(c / "Old", "now a file");
         fs::remove(c / "same");
         write_file(c / "same/inside", "i");
       },
       {"Old", "same"}},
      {"link where a file was, file where a link was",
       [](const fs::path& c) {
         // A link replacing a file, and a file replacing a link, are both reported.
         fs::remove(c / "config.json");
         fs::create_symlink("a.dll", c / "config.json");
         fs::remove(c / "dirlink");
         write_file(c / "dirlink", "d");
       },
       {"config.json", "dirlink"}},
      {"link to another target",
       [](const fs::path& c) {
         // The same link path with a different target is reported.
         fs::remove(c / "link");
         fs::create_symlink("same", c / "link");
       },
       {"link"}},
      {"the copy of a followed link rewritten",
       [](const fs::path& c) { write_file(c / "followed", "bbbb"); },
       {"followed"}},
      {"the same link where the copy of a followed link was",
       [](const fs::path& c) {
         // A link with the same target as the original's "followed" link counts as unchanged.
         fs::remove(c / "followed");
         fs::create_symlink("a.dll", c / "followed");
       },
       {}},
  };
  for (const Case& c : cases) {
    // make_copy discards the previous case's changes before this one applies its own.
    make_copy();
    c.change(copy);
    auto changed = changed_entries(copy, original);
    ASSERT_TRUE(changed) << c.what << ": " << changed.error().path;
    EXPECT_EQ(sorted(*changed), c.changed) << c.what;
  }
}

TEST_F(TreeDiff, SpecialAndUnreadableEntriesStopItNamingThem) {
  // A pipe stops it, also inside a folder that is given whole.
  for (const fs::path& at : {copy / "Pack" / "pipe", copy / "NewMod" / "pipe"}) {
    // One pipe sits in a folder the original has, the other in a new folder that would be reported
    // whole.
    fs::create_directories(at.parent_path());
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
    auto changed = changed_entries(copy, original);
    ASSERT_FALSE(changed) << at;
    EXPECT_EQ(changed.error().path, at);
    // The error names the pipe's own path in the copy.
    EXPECT_EQ(tree_diff_error_text(changed.error()), "'" + at.string() + "' is not a regular file");
    // The pipe is removed so the next iteration meets only its own.
    fs::remove(at);
  }

  // As a user whom permissions bind: a folder that cannot be listed, and a changed file that
  // cannot be read. An unchanged file that cannot be read is not needed.
  write_file(copy / "Pack" / "secret.txt", "s");
  // When the test runs as root, the whole home goes to the unprivileged user, so permission bits
  // bind the child below.
  give_to_unprivileged_user(home.root());
  // "same" becomes unreadable but stays unchanged, so the diff must not need to read it.
  fs::permissions(copy / "same", fs::perms::none);
  struct Case {
    fs::path locked;
    fs::path named;
  };
  // The three cases are a copy folder that cannot be listed, a new file that cannot be read, and
  // an original folder that cannot be listed; each must be named exactly.
  const Case cases[] = {{copy / "Pack" / "assets", copy / "Pack" / "assets"},
                        {copy / "Pack" / "secret.txt", copy / "Pack" / "secret.txt"},
                        {original / "Pack", original / "Pack"}};
  for (const Case& c : cases) {
    // The old permissions are restored after each case, so the next case sees only its own lock.
    const auto kept = fs::status(c.locked).permissions();
    fs::permissions(c.locked, fs::perms::none);
    // In a child that drops to that user when this process is root.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // A child process drops privileges so the test process keeps its own ids. setgid comes before
    // setuid, because after setuid the process could no longer change its group.
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      // Exit code 2 reports a failed drop, which the WEXITSTATUS check catches.
      if (::geteuid() == 0 && (::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0)) {
        ::_exit(2);
      }
      auto changed = changed_entries(copy, original);
      const std::string answer =
          changed ? std::string("ok")
                  : changed.error().path.string() + "\n" + tree_diff_error_text(changed.error());
      (void)!::write(pipe_fds[1], answer.data(), answer.size());
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char buffer[512];
    // Reads until the child's exit closes the write end.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The expected error text includes the OS message and error number for EACCES.
    EXPECT_EQ(answer, c.named.string() + "\nCould not read '" + c.named.string() +
                          "': Permission denied (os error 13)");
    fs::permissions(c.locked, kept);
  }
}

}  // namespace
}  // namespace tarnwick::testing
