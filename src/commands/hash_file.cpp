/*
 * Computes a file's SHA-256 as lowercase hex text. hash_file opens the path through
 * open_regular_file, which refuses devices, then reads it in 64 KiB pieces and feeds each piece to
 * a platform::Sha256. Its digest goes through sha256_hex. An open, read or hasher failure comes
 * back as an error text.
 */
#include <algorithm>
#include <vector>

#include "commands/io_error.hpp"
#include "commands/store.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {

std::expected<std::string, std::string> hash_file(const fs::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(file_error_text(path, opened.error()));
  platform::File* const file = &opened->file;

  auto hasher = platform::Sha256::create();
  if (!hasher) return std::unexpected(std::string(texts::kSha256Unavailable));
  std::vector<std::byte> buffer(65536);
  // Never past the size at opening: a device such as /dev/zero is refused above, a growing
  // file is hashed as it was.
  for (std::uint64_t left = opened->size; left > 0;) {
    // Each read asks for no more than the bytes still owed. For example, a 100000-byte file is
    // read as 65536 then 34464. A read of zero, from a file that shrank, ends the loop with what
    // was read.
    auto n = file->read(std::span(buffer).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()))));
    if (!n) return std::unexpected(io_error_to_string(n.error()));
    if (*n == 0) break;
    left -= *n;
    hasher->update(std::span(buffer).first(*n));
  }
  return sha256_hex(hasher->finish());
}

std::string sha256_hex(const platform::Sha256::Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (std::uint8_t byte : digest) {
    // The high half of the byte comes first: 0xA7 gives 'a' then '7', so 32 digest bytes make 64
    // characters.
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

}  // namespace tarnwick
