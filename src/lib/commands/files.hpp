// File reading and writing that the command bodies share: regular files opened for reading,
// whole text files, SHA-256 of a file, folder copies, and the crash-safe replacement of a file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/platform.hpp"

namespace tarnwick {

// A regular file opened for reading, and its size at opening: readers stop there, so a file
// that grows meanwhile is no endless read. A pipe, a device or the like fails with
// IoFailure::not_regular_file (without waiting on it), a folder with the system's error.
struct RegularFile {
  platform::File file;
  std::uint64_t size;
};
std::expected<RegularFile, std::error_code> open_regular_file(const std::filesystem::path& path);

// The text of an error of opening or reading `path`: the not-regular refusal names the path.
std::string file_error_text(const std::filesystem::path& path, const std::error_code& error);

// The whole file as UTF-8 text.
std::expected<std::string, std::error_code> read_text_file(const std::filesystem::path& path);

// SHA-256 of a file as 64 lower-case hexadecimal digits.
std::expected<std::string, std::string> hash_file(const std::filesystem::path& path);

// A SHA-256 digest as 64 lower-case hexadecimal digits, high half of each byte first.
std::string sha256_hex(const platform::Sha256::Digest& digest);

// Which entries directly inside a copied folder are copied, by name.
using EntryFilter = std::function<bool(const std::filesystem::path& name)>;

// Copies a folder tree into `dest`, which it creates with any missing parents: a real folder
// is entered (a link to one is not), every other entry, a link included, goes to
// platform::copy_file, which keeps its permissions and time. Files are copied on a few threads
// at once, the calling one among them; the first error stops the copy and is given back, and
// what was copied stays. With `keep`, only the entries directly inside `source` whose names it
// accepts are copied.
std::error_code copy_dir_recursive(const std::filesystem::path& source,
                                   const std::filesystem::path& dest, const EntryFilter& keep = {});

// Whether `dir` holds any entry; a folder that cannot be listed counts as holding some.
bool holds_entries(const std::filesystem::path& dir);

// Why replace_whole did not replace the file, and whether writing the file in place may still
// keep what it has: the folder takes no new file, or the new file cannot be given the old
// one's owner.
struct ReplaceFailure {
  std::error_code error;
  bool in_place = false;
};

// Writes `content` into the new file `temp` and flushes it to the disk. On failure the file is
// removed; the error says whether the folder refused the new file (is_refusal).
std::expected<void, ReplaceFailure> write_flushed(const std::filesystem::path& temp,
                                                  std::string_view content);

// Writes `content` into the new temporary file `temp` beside `target`, which then takes the
// target's place once it is complete and on the disk: a crash leaves the old file or the new
// one, whole. With `keep_access` the new file takes the old one's owner, group and permissions
// (platform::replace_keeping_access). On failure the temporary file is removed and the target
// stays as it was.
std::expected<void, ReplaceFailure> replace_whole(const std::filesystem::path& target,
                                                  std::string_view content,
                                                  const std::filesystem::path& temp,
                                                  bool keep_access);

// A small record of the program's own in `dir` (a switch under way, the journal of
// placements): written whole and on the disk, with its folder, before it returns; removed the
// same way.
std::expected<void, std::string> write_record_file(const std::filesystem::path& dir,
                                                   std::string_view name,
                                                   std::string_view content);
std::error_code remove_record_file(const std::filesystem::path& dir, std::string_view name);

// The name under which a damaged record `name` in `dir` is kept: `name` + ".damaged", or with
// "-2", "-3", … when that is taken.
std::string kept_record_name(const std::filesystem::path& dir, std::string_view name);

// Writes `content` over the open file from its start and cuts off what followed, then closes
// it. The room is set aside first, so that a full disk fails before the old content is
// touched.
std::error_code write_in_place(platform::File& file, std::string_view content);

}  // namespace tarnwick
