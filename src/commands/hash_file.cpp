#include <vector>

#include "commands/io_error.hpp"
#include "commands/store.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {

std::expected<std::string, std::string> hash_file(const fs::path& path) {
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(io_error_to_string(file.error()));

  auto hasher = platform::Sha256::create();
  if (!hasher) return std::unexpected(std::string("SHA-256 is not available"));
  std::vector<std::byte> buffer(65536);
  for (;;) {
    auto n = file->read(buffer);
    if (!n) return std::unexpected(io_error_to_string(n.error()));
    if (*n == 0) break;
    hasher->update(std::span(buffer).first(*n));
  }
  const platform::Sha256::Digest digest = hasher->finish();

  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (std::uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

}  // namespace tarnwick
