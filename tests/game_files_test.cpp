// The game's "Mods" folder lookups and the file commands, through the headless driver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// With no game folder under the temporary home, both lookups answer ok with null rather than an
// error.
TEST(GameModsDir, WithoutAGameFolderBothAnswerNull) {
  TempHome home;
  Bridge bridge;
  EXPECT_EQ(bridge.call("get_game_mods_dir")["ok"], nullptr);
  // An argument key that the command does not take is ignored rather than refused.
  EXPECT_EQ(bridge.call("get_stardew_mods_dir", json{{"any", 1}})["ok"], nullptr);
  // Neither lookup creates anything when the game folder is absent: the whole home stays empty.
  EXPECT_EQ(snapshot(home.root()), Tree{});
}

TEST(GameModsDir, OnlyTheFirstLookupCreatesMods) {
  TempHome home;
  fs::create_directories(home.game_dir());
  Bridge bridge;
  const std::string mods = (home.game_dir() / "Mods").string();
  // get_stardew_mods_dir only derives the path and leaves the disk alone, so Mods still does not
  // exist after it.
  EXPECT_EQ(bridge.call("get_stardew_mods_dir")["ok"], mods);
  EXPECT_FALSE(fs::exists(mods));
  // get_game_mods_dir creates Mods on its first call. The repeated call finds it there and answers
  // the same path without an error.
  EXPECT_EQ(bridge.call("get_game_mods_dir")["ok"], mods);
  EXPECT_TRUE(fs::is_directory(mods));
  EXPECT_EQ(bridge.call("get_game_mods_dir")["ok"], mods);
}

TEST(GameModsDir, GameFolderThatIsAFile) {
  TempHome home;
  write_file(home.game_dir(), "not a folder");
  Bridge bridge;
  // Creating Mods fails where a file stands in for the game folder, and the system's error text
  // with its number becomes the answer. The path-only lookup still answers, as it never touches
  // the disk.
  EXPECT_EQ(bridge.call("get_game_mods_dir")["err"], "Not a directory (os error 20)");
  EXPECT_EQ(bridge.call("get_stardew_mods_dir")["ok"], (home.game_dir() / "Mods").string());
}

TEST(GameModsDir, PathThatIsNoUnicode) {
  TempHome home;
  // The byte 0xFF makes the data folder's name invalid UTF-8. setenv then points the lookup's data
  // home at it.
  const fs::path data = home.root() / "d\xFF";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  const fs::path game = data / "Steam" / "steamapps" / "common" / "Stardew Valley";
  fs::create_directories(game);
  Bridge bridge;
  // The path-only lookup answers the text with the bad byte replaced by U+FFFD, the Unicode
  // replacement character.
  EXPECT_EQ(bridge.call("get_stardew_mods_dir")["ok"],
            (home.root() / "d\uFFFD" / "Steam/steamapps/common/Stardew Valley/Mods").string());
  // get_game_mods_dir answers null for this path, although the check below finds that it did
  // create Mods.
  EXPECT_EQ(bridge.call("get_game_mods_dir")["ok"], nullptr);
  EXPECT_TRUE(fs::is_directory(game / "Mods"));
}

TEST(ConfigFile, ReadAnswersTheTextUnchanged) {
  TempHome home;
  struct Case {
    std::string content;
    json answer;
  };
  // The same file is written anew for each case and read back. Bytes come back as written, the
  // leading bytes and the \r\n ending included, while a byte that is not valid UTF-8 makes the
  // whole read fail.
  const Case cases[] = {
      {"", {{"ok", ""}}},
      {"\xEF\xBB\xBF{\"a\": 1}\r\n", {{"ok", "\xEF\xBB\xBF{\"a\": 1}\r\n"}}},
      {"ok \xC3\xA9 then \xFF", {{"err", "stream did not contain valid UTF-8"}}},
  };
  Bridge bridge;
  for (const Case& c : cases) {
    write_file(home.root() / "f.json", c.content);
    json answer = bridge.call("read_config_file", {{"path", (home.root() / "f.json").string()}});
    // The answer echoes the request id; erasing it lets the rest of the object be compared whole.
    answer.erase("id");
    EXPECT_EQ(answer, c.answer) << c.content;
  }
  EXPECT_EQ(bridge.call("read_config_file", {{"path", home.root().string()}})["err"],
            "Is a directory (os error 21)");
  EXPECT_EQ(bridge.call("read_config_file", {{"path", (home.root() / "none").string()}})["err"],
            "No such file or directory (os error 2)");
}

TEST(ConfigFile, WriteLeavesExactlyTheContent) {
  TempHome home;
  Bridge bridge;
  const fs::path file = home.root() / "profile.json";
  // The file starts at 1000 bytes, so each shorter write must cut away the old tail, down to zero
  // bytes for the empty content.
  write_file(file, std::string(1000, 'x'));
  for (const std::string content : {"short \xC3\xA9", ""}) {
    json answer = bridge.call("write_config_file", {{"path", file.string()}, {"content", content}});
    EXPECT_EQ(answer["ok"], nullptr) << answer.dump();
    EXPECT_EQ(read_file(file), content);
  }
  // Missing parent folders are not created: the write fails with the system's text and the folder
  // stays absent.
  const fs::path nowhere = home.root() / "missing" / "p.json";
  EXPECT_EQ(bridge.call("write_config_file", {{"path", nowhere.string()}, {"content", "x"}})["err"],
            "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
  // Without content, the argument check fails before any write and names both the key and the
  // command.
  EXPECT_EQ(bridge.call("write_config_file", {{"path", file.string()}})["err"],
            "invalid args `content` for command `write_config_file`: command write_config_file "
            "missing required key content");
}

TEST(ConfigFile, WriteRefusesAFileWithoutWritePermission) {
  TempHome home;
  Bridge bridge;
  const fs::path file = home.root() / "work" / "profile.json";
  write_file(file, "kept");
  // Also for root, whom the system would let write it.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The refusal leaves no temporary file in the folder, and the file keeps its text and its
  // read-only mode.
  EXPECT_EQ(bridge.call("write_config_file", {{"path", file.string()}, {"content", "x"}})["err"],
            "Permission denied (os error 13)");
  EXPECT_EQ(snapshot(file.parent_path()), (Tree{{"profile.json", "kept"}}));
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Makes a folder take no new entry (immutable for root, read-only otherwise) while it lives.
class ClosedFolder {
 public:
  // The folder's descriptor stays open because the destructor needs it to clear the flag. The
  // immutable flag is tried first, as it binds root too. When that fails for a process other than
  // root, dropping the owner's write bit is enough, since only root ignores permission bits. Root
  // without the flag gets neither, and works() then answers false.
  explicit ClosedFolder(fs::path dir) : dir_(std::move(dir)) {
    fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    // The current flags are read first and the immutable bit is ORed into them in place, so the
    // folder's other flags are kept.
    if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
        ::ioctl(fd_, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0) {
      immutable_ = true;
    } else if (::geteuid() != 0) {
      fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
      read_only_ = true;
    }
  }
  // Undoes only what the constructor did: the flags are read again so that only the immutable bit
  // is cleared, and the descriptor is closed last because the ioctl needs it.
  ~ClosedFolder() {
    int flags = 0;
    if (immutable_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (read_only_) fs::permissions(dir_, fs::perms::owner_all);
    if (fd_ >= 0) ::close(fd_);
  }
  bool works() const { return immutable_ || read_only_; }

 private:
  fs::path dir_;
  // -1 while no descriptor is open, so the destructor then closes nothing.
  int fd_ = -1;
  bool immutable_ = false;
  bool read_only_ = false;
};

TEST(ConfigFile, WriteKeepsOwnerModeAndOtherNames) {
  TempHome home;
  Bridge bridge;
  const fs::path dir = home.root() / "work";
  const fs::path file = dir / "profile.json";
  const std::string content = "new";
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& file);
    bool replaced;    // through a new file (crash-safe), or written in place
    bool needs_root;  // only root can give a file away
  };
  // "mode" expects a replacement through a new inode that keeps 0640. "owner and group" gives the
  // file a foreign owner, which needs root, and expects the replacement to keep it. "a second
  // name" adds the hard link b, and a replacement would split the two names, so that write must
  // stay in place.
  const Case cases[] = {
      {"mode", [](const fs::path& f) { ASSERT_EQ(::chmod(f.c_str(), 0640), 0); }, true, false},
      {"owner and group",
       [](const fs::path& f) {
         // Under root the test's own ids are 0, so a new file created with the writer's ids would
         // differ from these.
         ASSERT_EQ(::chown(f.c_str(), 4321, 4322), 0);
         ASSERT_EQ(::chmod(f.c_str(), 0604), 0);
       },
       true, true},
      {"a second name", [](const fs::path& f) { fs::create_hard_link(f, f.parent_path() / "b"); },
       false, false},
  };
  auto stat_of = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st;
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh folder, so no link or mode from an earlier case carries over.
    fs::remove_all(dir);
    write_file(file, "old content, longer than the new");
    if (c.needs_root && ::geteuid() != 0) continue;
    c.prepare(file);
    const struct stat before = stat_of(file);
    json answer = bridge.call("write_config_file", {{"path", file.string()}, {"content", content}});
    ASSERT_EQ(answer["ok"], nullptr) << c.name << ": " << answer.dump();
    const struct stat after = stat_of(file);
    EXPECT_EQ(read_file(file), content) << c.name;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
    EXPECT_EQ(after.st_gid, before.st_gid) << c.name;
    EXPECT_EQ(after.st_nlink, before.st_nlink) << c.name;
    // The inode changes exactly when the case expects a replacement and stays the same for a write
    // in place.
    EXPECT_EQ(after.st_ino != before.st_ino, c.replaced) << c.name;
    // Every name must read as the new content: b in the hard-link case must show the write, and
    // any leftover with other content fails.
    for (const auto& entry : fs::directory_iterator(dir)) {
      EXPECT_EQ(read_file(entry.path()), content) << c.name << ": " << entry.path();
    }
  }

  // A folder that takes no temporary file: the file is written in place.
  fs::remove_all(dir);
  write_file(file, "old content, longer than the new");
  const ino_t inode = stat_of(file).st_ino;
  // Declared after home, the folder is reopened before the home is removed, since locals end in
  // reverse order.
  ClosedFolder closed(dir);
  // Only root with no immutable flag to set gets here, as any other user falls back to the
  // read-only mode.
  if (!closed.works()) GTEST_SKIP() << "no way to close a folder here";
  json answer = bridge.call("write_config_file", {{"path", file.string()}, {"content", content}});
  ASSERT_EQ(answer["ok"], nullptr) << answer.dump();
  EXPECT_EQ(read_file(file), content);
  // With no room for a temporary file, the new content goes into the same inode.
  EXPECT_EQ(stat_of(file).st_ino, inode);
}

// Asking twice gives the same 64-hex-digit digest for the three-byte file, and a missing file
// gives the system's error.
TEST(FileHash, DigestOfAFile) {
  TempHome home;
  Bridge bridge;
  write_file(home.root() / "abc", "abc");
  const json args = {{"path", (home.root() / "abc").string()}};
  const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(bridge.call("compute_file_hash", args)["ok"], digest);
  EXPECT_EQ(bridge.call("compute_file_hash", args)["ok"], digest);
  EXPECT_EQ(bridge.call("compute_file_hash", {{"path", (home.root() / "none").string()}})["err"],
            "No such file or directory (os error 2)");
}

TEST(ConfigFile, PathsHoldingNulAreRefused) {
  TempHome home;
  Bridge bridge;
  const fs::path file = home.root() / "profile.json";
  write_file(file, "kept");
  // Cut at the NUL, this text would name the existing profile.json. The error quotes the full
  // text, NUL included.
  const std::string cut = file.string() + '\0' + ".bak";
  const std::string refused = "Invalid path '" + cut + "': the path holds a NUL character";
  EXPECT_EQ(bridge.call("write_config_file", {{"path", cut}, {"content", "x"}})["err"], refused);
  EXPECT_EQ(bridge.call("read_config_file", {{"path", cut}})["err"], refused);
  EXPECT_EQ(bridge.call("compute_file_hash", {{"path", cut}})["err"], refused);
  // profile.json keeps its content and nothing new appears, so no command acted on the part before
  // the NUL.
  EXPECT_EQ(snapshot(home.root()), (Tree{{"profile.json", "kept"}}));
}

// Opening a FIFO for reading waits for a writer, and /dev/zero never ends, so a command that did
// not check the file type first would hang this test.
TEST(ConfigFile, SpecialFilesAreRefusedWithoutBlocking) {
  TempHome home;
  const fs::path fifo = home.root() / "special" / "fifo";
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bridge bridge;
  const std::string refused = "'" + fifo.string() + "' is not a regular file";
  EXPECT_EQ(bridge.call("read_config_file", {{"path", fifo.string()}})["err"], refused);
  EXPECT_EQ(bridge.call("compute_file_hash", {{"path", fifo.string()}})["err"], refused);
  EXPECT_EQ(bridge.call("write_config_file", {{"path", fifo.string()}, {"content", "x"}})["err"],
            refused);
  for (const char* command : {"read_config_file", "compute_file_hash"}) {
    EXPECT_EQ(bridge.call(command, {{"path", "/dev/zero"}})["err"],
              "'/dev/zero' is not a regular file")
        << command;
  }
  // The refused write leaves the FIFO alone, with no regular or temporary file beside it.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(std::distance(fs::directory_iterator(fifo.parent_path()), fs::directory_iterator()), 1);
}

TEST(ConfigFile, KilledDuringAWriteLeavesTheOldFileWhole) {
  TempHome home;
  const fs::path file = home.root() / "work" / "profile.json";
  const std::string old_content = "old content";
  write_file(file, old_content);
  // 16 << 20 is 16,777,216 bytes, big enough for the write to be caught partway through.
  const std::string content(16 << 20, 'n');
  Bridge bridge;
  // send does not wait for the answer, so the loop below can watch the disk while the driver
  // writes.
  bridge.send(1, "write_config_file", {{"path", file.string()}, {"content", content}});
  // Killed as soon as the write is under way: the file changes, or a temporary file appears.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto writing = [&] {
    if (fs::file_size(file) != old_content.size()) return true;
    return std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()) > 1;
  };
  // The loop polls every 200 microseconds; after 60 seconds the kill happens anyway.
  while (!writing() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(bridge.pid(), SIGKILL);
  const std::string left = read_file(file);
  // Whenever the kill lands, the file holds one whole version, never a mix or a cut.
  EXPECT_TRUE(left == old_content || left == content) << left.size() << " bytes";
}

}  // namespace
}  // namespace tarnwick::testing
