// Reading zip archives and unpacking them into a folder.
#include "commands/archive.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// Reads the string's characters as unsigned bytes without copying, so the span is valid only while
// `bytes` lives.
std::span<const std::uint8_t> as_span(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Unpacks `bytes` into root/out/dest; the error text, or "" on success.
std::string unpack(const fs::path& root, const std::string& bytes) {
  auto archive = ZipArchive::open_bytes(as_span(bytes));
  if (!archive) return archive.error();
  // The folder is made only after the archive opens, so an open failure leaves nothing on disk and
  // extraction starts from an empty destination.
  fs::create_directories(root / "out" / "dest");
  auto done = extract_zip_to_dir(*archive, root / "out" / "dest");
  return done ? "" : done.error();
}

TEST(Archive, NamesThatLeaveTheDestinationAreSkipped) {
  TempHome home;
  std::string bytes = make_zip({
      {"../x.txt", "x"},
      {"/y.txt", "y"},
      {"\\w.txt", "w"},
      {"C:z.txt", "z"},
      {"c:\\z.txt", "z"},
      {"a/../../up.txt", "up"},
      {"a\\..\\..\\v.txt", "v"},
      {"a/../b.txt", "b"},
      {"./c.txt", "c"},
      {"dir/sub/f.txt", "f"},
      {"folder/", ""},
      {"back\\slash.txt", "bs"},
      {"nuXl.txt", "nul"},
      {"..Xup.txt", "nul up"},
  });
  // libzip reads a NUL inside a stored name as a space.
  bytes = patch_bytes(patch_bytes(bytes, "nuXl.txt", std::string("nu\0l.txt", 8)), "..Xup.txt",
                      std::string("..\0up.txt", 9));
  // Skipped names make no error: the whole unpack still succeeds.
  EXPECT_EQ(unpack(home.root(), bytes), "");
  // Kept are names that stay inside after "." and ".." are resolved, "folder/" as a folder, and
  // NUL read as a space, so "..\0up.txt" is an ordinary name; dropped are a leading "/" or "\", a
  // drive letter, and any name whose ".." climbs above the root. Backslash counts as a separator
  // for that check ("a\..\..\v.txt" is dropped) yet is written as a plain character, giving the
  // single file "back\slash.txt".
  EXPECT_EQ(snapshot(home.root() / "out"), (Tree{
                                               {"dest", "<dir>"},
                                               {"dest/b.txt", "b"},
                                               {"dest/c.txt", "c"},
                                               {"dest/dir", "<dir>"},
                                               {"dest/dir/sub", "<dir>"},
                                               {"dest/dir/sub/f.txt", "f"},
                                               {"dest/folder", "<dir>"},
                                               {"dest/back\\slash.txt", "bs"},
                                               {"dest/nu l.txt", "nul"},
                                               {"dest/.. up.txt", "nul up"},
                                           }));
}

TEST(Archive, DuplicatesReplaceAndEarlierFilesStay) {
  TempHome home;
  // A file already in the destination shows that extraction adds to the folder and does not empty
  // it first.
  write_file(home.root() / "out/dest/old.txt", "old");
  // Patching "b.txt" to "a.txt", of the same length, leaves two entries with one name; the later
  // entry's content is the one that stays.
  const std::string bytes =
      patch_bytes(make_zip({{"a.txt", "first"}, {"b.txt", "second"}}), "b.txt", "a.txt");
  EXPECT_EQ(unpack(home.root(), bytes), "");
  EXPECT_EQ(snapshot(home.root() / "out/dest"), (Tree{{"a.txt", "second"}, {"old.txt", "old"}}));
}

TEST(Archive, FirstFailureStopsAndKeepsWhatWasWritten) {
  struct Case {
    std::string what;
    std::string bytes;
    std::string error;
  };
  // 3000 bytes give the second entry compressed data long enough to damage.
  const std::string data(3000, 'd');
  // A stored name past the system's limit for one component.
  const std::string long_name(300, 'n');
  std::string damaged = make_zip({{"one.txt", "1"}, {"two.txt", data}});
  // find gives the first copy of the name, in the entry's local header; 12 bytes on from its start
  // is 5 past the 7-byte name, and the XOR with 0x55 spoils those bytes.
  damaged[damaged.find("two.txt") + 12] ^= 0x55;  // inside the second entry's compressed data
  // Each archive has two good entries and then a failing third; the snapshot must hold exactly
  // those two, so nothing after the failure, such as four.txt, is written. The encrypted entry's
  // name would be skipped as leaving the destination, yet the password error is reported, so that
  // failure is met before the name is judged. Errors 36 and 20 are Linux's ENAMETOOLONG and
  // ENOTDIR.
  const Case cases[] = {
      {"encrypted third entry, its name skipped otherwise",
       make_zip({{"one.txt", "1"}, {"two.txt", "2"}, {"../enc.txt", "3", true}, {"four.txt", "4"}}),
       "unsupported Zip archive: Password required to decrypt file"},
      {"name too long", make_zip({{"one.txt", "1"}, {"two.txt", "2"}, {long_name, "3"}}),
       "File name too long (os error 36)"},
      {"file where a folder is needed",
       make_zip({{"one.txt", "1"}, {"two.txt", "2"}, {"one.txt/x", "3"}}),
       "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    TempHome home;
    EXPECT_EQ(unpack(home.root(), c.bytes), c.error) << c.what;
    EXPECT_EQ(snapshot(home.root() / "out/dest"), (Tree{{"one.txt", "1"}, {"two.txt", "2"}}))
        << c.what;
  }
  // The damaged archive is checked apart: only one.txt is asserted, leaving open what becomes of
  // two.txt.
  TempHome home;
  EXPECT_EQ(unpack(home.root(), damaged), "Zlib error: data error");
  EXPECT_EQ(snapshot(home.root() / "out/dest").at("one.txt"), "1");
}

TEST(Archive, OpenErrors) {
  const std::string valid = make_zip({{"a.txt", "a"}, {"b.txt", "b"}});
  // An empty input, half an archive, one missing its last 5 bytes (which fall inside the
  // end-of-central-directory record) and 100 bytes of "x" must each fail with the "invalid"
  // prefix.
  for (const std::string& bytes : {std::string(), valid.substr(0, valid.size() / 2),
                                   valid.substr(0, valid.size() - 5), std::string(100, 'x')}) {
    auto archive = ZipArchive::open_bytes(as_span(bytes));
    ASSERT_FALSE(archive) << bytes.size();
    EXPECT_TRUE(archive.error().starts_with("invalid Zip archive: ")) << archive.error();
  }
  EXPECT_EQ(ZipArchive::open_bytes(as_span(std::string())).error(),
            "invalid Zip archive: Not a zip archive");

  TempHome home;
  // A missing file fails as an i/o error with errno 2, while an empty file reaches the zip reader
  // and is reported as not a zip.
  EXPECT_EQ(ZipArchive::open_file(home.root() / "missing.zip").error(),
            "i/o error: No such file or directory (os error 2)");
  write_file(home.root() / "empty.zip", "");
  EXPECT_EQ(ZipArchive::open_file(home.root() / "empty.zip").error(),
            "invalid Zip archive: Not a zip archive");
  write_file(home.root() / "mod.zip", valid);
  auto archive = ZipArchive::open_file(home.root() / "mod.zip");
  ASSERT_TRUE(archive) << archive.error();
  ASSERT_TRUE(extract_zip_to_dir(*archive, home.root() / "dest"));
  EXPECT_EQ(snapshot(home.root() / "dest"), (Tree{{"a.txt", "a"}, {"b.txt", "b"}}));
}

TEST(Archive, ErrorForms) {
  struct Case {
    int code;
    int system;
    std::string text;
  };
  // The prefix follows the kind of fault: a bad structure is "invalid", an unsupported feature
  // "unsupported", a system failure "i/o error" with the errno text (5 is EIO), and a missing
  // entry gets no prefix.
  const Case cases[] = {
      {ZIP_ER_NOZIP, 0, "invalid Zip archive: Not a zip archive"},
      {ZIP_ER_INCONS, 0, "invalid Zip archive: Zip archive inconsistent"},
      {ZIP_ER_COMPNOTSUPP, 0, "unsupported Zip archive: Compression method not supported"},
      {ZIP_ER_MULTIDISK, 0, "unsupported Zip archive: Multi-disk zip archives not supported"},
      {ZIP_ER_NOPASSWD, 0, "unsupported Zip archive: Password required to decrypt file"},
      {ZIP_ER_READ, 5, "i/o error: Input/output error (os error 5)"},
      {ZIP_ER_NOENT, 0, "specified file not found in archive"},
  };
  for (const Case& c : cases) {
    zip_error_t error;
    // zip_error_t is initialised, set and finished per case, as libzip requires of a stack value.
    zip_error_init(&error);
    zip_error_set(&error, c.code, c.system);
    EXPECT_EQ(zip_error_to_string(error), c.text);
    zip_error_fini(&error);
  }
}

}  // namespace
}  // namespace tarnwick::testing
