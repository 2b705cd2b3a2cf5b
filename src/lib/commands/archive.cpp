#include "commands/archive.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/room.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;

// The text of an error that the system reported by number, or else libzip's own description.
std::string io_text(zip_error_t& error) {
  if (zip_error_system_type(&error) == ZIP_ET_SYS) {
    return io_error_to_string({zip_error_code_system(&error), std::system_category()});
  }
  return zip_error_strerror(&error);
}

std::string take_error_text(zip_error_t& error) {
  std::string text = zip_error_to_string(error);
  zip_error_fini(&error);
  return text;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True for a stored name that unpacking passes over: one holding NUL, a rooted one, one with a
// drive, one whose ".." components climb above the destination (both "/" and "\" separate),
// or one with a component that the system cannot hold as a name (a device on Windows).
bool is_skipped_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return true;
  if (name.starts_with('/') || name.starts_with('\\')) return true;
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return true;
  long depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view component = name.substr(start, end - start);
    if (component == "..") {
      if (--depth < 0) return true;
    } else if (!component.empty() && component != ".") {
      if (platform::unusable_entry_name(component)) return true;
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string zip_error_to_string(zip_error_t& error) {
  switch (zip_error_code_zip(&error)) {
    case ZIP_ER_NOENT:
      return std::string(texts::kZipFileNotFound);
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return texts::zip_encrypted_entry();
    case ZIP_ER_MULTIDISK:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_OPNOTSUPP:
      return std::string(texts::kZipUnsupported) + zip_error_strerror(&error);
    default:
      break;
  }
  if (zip_error_system_type(&error) == ZIP_ET_SYS)
    return std::string(texts::kZipIo) + io_text(error);
  return std::string(texts::kZipInvalid) + zip_error_strerror(&error);
}

std::expected<std::size_t, std::string> ZipEntry::read(std::span<std::byte> buffer) {
  // One byte past the stated size is enough to tell that the entry holds more.
  const std::uint64_t left = size_ - std::min(read_, size_);
  if (left < buffer.size()) buffer = buffer.first(static_cast<std::size_t>(left) + 1);
  zip_int64_t n = zip_fread(file_.get(), buffer.data(), buffer.size());
  if (n < 0) return std::unexpected(io_text(*zip_file_get_error(file_.get())));
  read_ += static_cast<std::uint64_t>(n);
  if (read_ > size_) return std::unexpected(texts::zip_entry_over_size(name_));
  return static_cast<std::size_t>(n);
}

std::expected<ZipArchive, std::string> ZipArchive::open_source(zip_source_t* source, bool file) {
  zip_error_t error;
  zip_error_init(&error);
  // libzip reads an empty input as an archive without entries; it holds no end record.
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size == 0) {
    zip_source_free(source);
    zip_error_set(&error, ZIP_ER_NOZIP, 0);
    return std::unexpected(take_error_text(error));
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_source_free(source);
    // libzip says "no such file" of a missing archive file: that is the system's error.
    if (file && zip_error_code_zip(&error) == ZIP_ER_NOENT)
      zip_error_set(&error, ZIP_ER_OPEN, ENOENT);
    return std::unexpected(take_error_text(error));
  }
  zip_error_fini(&error);
  return ZipArchive(archive);
}

std::expected<ZipArchive, std::string> ZipArchive::open_bytes(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) return std::unexpected(take_error_text(error));
  zip_error_fini(&error);
  return open_source(source, false);
}

std::expected<ZipArchive, std::string> ZipArchive::open_file(const fs::path& path) {
  // libzip takes file names as UTF-8 on every system.
  const std::u8string name = path.u8string();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_file_create(reinterpret_cast<const char*>(name.c_str()), 0, -1, &error);
  if (source == nullptr) return std::unexpected(take_error_text(error));
  zip_error_fini(&error);
  return open_source(source, true);
}

std::uint64_t ZipArchive::entry_count() const {
  zip_int64_t n = zip_get_num_entries(archive_.get(), 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::string_view ZipArchive::entry_name(std::uint64_t index) const {
  const char* name = zip_get_name(archive_.get(), index, 0);
  return name == nullptr ? std::string_view() : std::string_view(name);
}

bool ZipArchive::entry_encrypted(std::uint64_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_.get(), index, 0, &stat) != 0) return false;
  return (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
}

std::uint64_t ZipArchive::entry_size(std::uint64_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    return 0;
  return stat.size;
}

std::expected<ZipEntry, std::string> ZipArchive::open_entry(std::uint64_t index) {
  zip_file_t* file = zip_fopen_index(archive_.get(), index, 0);
  if (file == nullptr) return std::unexpected(zip_error_to_string(*zip_get_error(archive_.get())));
  return ZipEntry(file, std::string(entry_name(index)), entry_size(index));
}

std::expected<void, std::string> copy_entry_to_file(ZipEntry& entry, const fs::path& path,
                                                    std::span<std::byte> buffer) {
  auto file = platform::File::create(path);
  if (!file) return std::unexpected(io_error_to_string(file.error()));
  for (;;) {
    auto n = entry.read(buffer);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    if (auto e = file->write_all(buffer.first(*n))) return std::unexpected(io_error_to_string(e));
  }
  if (auto e = file->close()) return std::unexpected(io_error_to_string(e));
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read_entry(ZipEntry& entry) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::byte> buffer(kCopyBufferSize);
  for (;;) {
    auto n = entry.read(buffer);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) return bytes;
    auto* data = reinterpret_cast<const std::uint8_t*>(buffer.data());
    bytes.insert(bytes.end(), data, data + *n);
  }
}

std::uint64_t unpacked_size(const ZipArchive& archive) {
  std::uint64_t total = 0;
  const std::uint64_t count = archive.entry_count();
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string_view name = archive.entry_name(i);
    if (is_skipped_name(name) || name.ends_with('/')) continue;
    const std::uint64_t size = archive.entry_size(i);
    total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
  }
  return total;
}

std::expected<void, std::string> extract_zip_to_dir(ZipArchive& archive, const fs::path& dest) {
  // Every stated size counts, however the entries compress: a small archive can hold a great
  // deal, and the disk's reserve must stay free whatever the archive holds.
  DiskRoom room(dest);
  if (!room.take(unpacked_size(archive))) {
    return std::unexpected(texts::unpack_disk_full(room.reserve()));
  }
  std::vector<std::byte> buffer(kCopyBufferSize);
  // The last parent folder known to exist: entries of one folder usually follow each other.
  fs::path known_parent;
  const std::uint64_t count = archive.entry_count();
  for (std::uint64_t i = 0; i < count; ++i) {
    // An encrypted entry stops the unpacking even where its name would be skipped.
    if (archive.entry_encrypted(i)) return std::unexpected(texts::zip_encrypted_entry());
    auto entry = archive.open_entry(i);
    if (!entry) return std::unexpected(std::move(entry.error()));
    const std::string_view name = archive.entry_name(i);
    if (is_skipped_name(name)) continue;

    // The ".." components are resolved in the name, so that a/../b.txt needs no folder a.
    const fs::path relative = path_from_utf8(name).lexically_normal();
    const fs::path path = dest / relative;
    std::error_code ec;
    // A name whose ".." components end on a folder ("a/..", "a/b/..") names that folder.
    if (name.ends_with('/') || relative == "." || !relative.has_filename()) {
      fs::create_directories(path, ec);
      if (ec) return std::unexpected(io_error_to_string(ec));
      continue;
    }
    fs::path parent = path.parent_path();
    if (parent != known_parent) {
      fs::create_directories(parent, ec);
      if (ec) return std::unexpected(io_error_to_string(ec));
      known_parent = std::move(parent);
    }
    if (auto copied = copy_entry_to_file(*entry, path, buffer); !copied) return copied;
  }
  return {};
}

}  // namespace tarnwick
