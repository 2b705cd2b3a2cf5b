// Zip archives read with libzip: opening over bytes or a file, the texts of libzip's errors,
// streaming entries into files and unpacking a whole archive into a folder.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A libzip error in one of the four archive forms: "invalid Zip archive: …",
// "unsupported Zip archive: …", "i/o error: …" or "specified file not found in archive".
std::string zip_error_to_string(zip_error_t& error);

// One entry's decompressed bytes, read front to back.
class ZipEntry {
 public:
  // Up to buffer.size() bytes, 0 at the end; a failure (a damaged stream, a checksum
  // mismatch) is given as its I/O error text.
  // An entry that gives more bytes than its stated size fails as soon as it does: sizes are
  // checked against the room before anything is unpacked, and a size can lie.
  std::expected<std::size_t, std::string> read(std::span<std::byte> buffer);

 private:
  friend class ZipArchive;
  struct Close {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
  };
  ZipEntry(zip_file_t* file, std::string name, std::uint64_t size)
      : file_(file), name_(std::move(name)), size_(size) {}
  std::unique_ptr<zip_file_t, Close> file_;
  std::string name_;
  std::uint64_t size_;
  std::uint64_t read_ = 0;
};

// An archive opened for reading. Entries are addressed by their index in the central directory.
class ZipArchive {
 public:
  // Reads `bytes` where they lie: they must outlive the archive.
  static std::expected<ZipArchive, std::string> open_bytes(std::span<const std::uint8_t> bytes);
  static std::expected<ZipArchive, std::string> open_file(const std::filesystem::path& path);

  std::uint64_t entry_count() const;
  // The name as stored, bytes unchanged (libzip shows a NUL inside a name as a space).
  std::string_view entry_name(std::uint64_t index) const;
  bool entry_encrypted(std::uint64_t index) const;
  // The decompressed size that the archive states for the entry.
  std::uint64_t entry_size(std::uint64_t index) const;
  // Opens the entry's data (its local header and decompression); archive text on failure.
  std::expected<ZipEntry, std::string> open_entry(std::uint64_t index);

 private:
  struct Discard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
  };
  static std::expected<ZipArchive, std::string> open_source(zip_source_t* source, bool file);
  explicit ZipArchive(zip_t* archive) : archive_(archive) {}
  std::unique_ptr<zip_t, Discard> archive_;
};

// Creates `path` (replacing a file of that name) and streams the entry into it.
std::expected<void, std::string> copy_entry_to_file(ZipEntry& entry,
                                                    const std::filesystem::path& path,
                                                    std::span<std::byte> buffer);

// The stated sizes of the files that extract_zip_to_dir would write, added up.
std::uint64_t unpacked_size(const ZipArchive& archive);

// The entry's decompressed bytes, whole.
std::expected<std::vector<std::uint8_t>, std::string> read_entry(ZipEntry& entry);

// Unpacks every entry, in central-directory order, into `dest`. Names that are rooted, carry a
// drive or climb above `dest` are skipped; an encrypted entry and the first failure stop it.
// What was written before a failure stays. An archive whose files add up to more than the room
// on the disk of `dest` (DiskRoom) is refused before anything is written.
std::expected<void, std::string> extract_zip_to_dir(ZipArchive& archive,
                                                    const std::filesystem::path& dest);

}  // namespace tarnwick
