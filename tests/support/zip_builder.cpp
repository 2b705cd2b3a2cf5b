/*
 * Builds zip archives in memory with libzip and edits their bytes for tests of malformed input.
 * make_zip writes the items into a growable buffer source, closes the archive, and reads the
 * finished bytes back out. patch_bytes and with_stated_size then rewrite those bytes.
 * with_stated_size finds each header by its signature and overwrites a little-endian size field in
 * it. byte_list turns bytes into a JSON array of numbers.
 */
#include "zip_builder.hpp"

#include <zip.h>

#include <cstdint>
#include <stdexcept>

namespace tarnwick::testing {

std::string make_zip(const std::vector<ZipItem>& items) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) throw std::runtime_error("zip_source_buffer_create");
  // The extra reference keeps target alive after zip_close frees the archive, so the written bytes
  // can still be read; it is freed at the end.
  zip_source_keep(target);
  // ZIP_TRUNCATE starts from an empty archive in the empty buffer.
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  for (const ZipItem& item : items) {
    // The source does not copy item.data, which is read only at zip_close; items must outlive that
    // call.
    zip_source_t* data = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
    // ZIP_FL_ENC_RAW stores the name bytes as given, with no encoding conversion.
    zip_int64_t index = zip_file_add(archive, item.name.c_str(), data, ZIP_FL_ENC_RAW);
    if (index < 0) throw std::runtime_error("zip_file_add: " + item.name);
    if (item.encrypted && zip_file_set_encryption(archive, index, ZIP_EM_AES_256, "secret") != 0) {
      throw std::runtime_error("zip_file_set_encryption");
    }
  }
  // The archive is actually written here, so errors in the data show up at this point.
  if (zip_close(archive) != 0) throw std::runtime_error(zip_strerror(archive));

  zip_stat_t stat;
  zip_source_stat(target, &stat);
  // The buffer is sized from the source's stat so that a single read fills it.
  std::string bytes(stat.size, '\0');
  zip_source_open(target);
  zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  zip_source_free(target);
  return bytes;
}

std::string patch_bytes(std::string bytes, const std::string& from, const std::string& to) {
  if (from.size() != to.size()) throw std::invalid_argument("patch_bytes: lengths differ");
  // The search resumes at the replaced position, so replacements never overlap.
  for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
    bytes.replace(at, from.size(), to);
  }
  return bytes;
}

namespace {

// Reads least significant byte first; for example, the bytes 0x1A 0x00 with width 2 give 26.
std::uint32_t read_le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void write_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // Stores the least significant byte first, matching the zip format's little-endian fields.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string with_stated_size(std::string zip, const std::string& name, std::uint32_t size) {
  // Local header: signature, then the size at 22, the name's length at 26 and the name at 30.
  // Central directory header: the size at 24, the name's length at 28 and the name at 46.
  struct Header {
    std::string signature;
    std::size_t size_at, name_length_at, name_at;
  };
  int patched = 0;
  // "PK\x03\x04" starts a local file header and "PK\x01\x02" a central directory header.
  for (const Header& h : {Header{"PK\x03\x04", 22, 26, 30}, Header{"PK\x01\x02", 24, 28, 46}}) {
    for (auto at = zip.find(h.signature); at != std::string::npos;
         at = zip.find(h.signature, at + 4)) {
      // A header that would run past the end of the bytes stops the search for that kind.
      if (at + h.name_at > zip.size()) break;
      const std::size_t length = read_le(zip, at + h.name_length_at, 2);
      // The length check rejects names that merely begin with name.
      if (zip.compare(at + h.name_at, length, name) != 0 || length != name.size()) continue;
      write_le32(zip, at + h.size_at, size);
      ++patched;
    }
  }
  // Any total other than two throws: for example, no match gives 0, and a duplicated name gives 4.
  if (patched != 2) throw std::invalid_argument("with_stated_size: no single entry " + name);
  return zip;
}

nlohmann::json byte_list(const std::string& bytes) {
  nlohmann::json list = nlohmann::json::array();
  // Each byte becomes an unsigned number from 0 to 255; for example, "PK" gives [80, 75].
  for (unsigned char b : bytes) list.push_back(b);
  return list;
}

}  // namespace tarnwick::testing
