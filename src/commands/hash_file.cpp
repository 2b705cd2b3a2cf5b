#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "commands/io_error.hpp"
#include "commands/store.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {

std::expected<std::string, std::string> hash_file(const fs::path& path) {
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(io_error_to_string(file.error()));

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return std::unexpected(std::string("SHA-256 is not available"));
  }
  std::vector<std::byte> buffer(65536);
  for (;;) {
    auto n = file->read(buffer);
    if (!n) return std::unexpected(io_error_to_string(n.error()));
    if (*n == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer.data(), *n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

}  // namespace tarnwick
