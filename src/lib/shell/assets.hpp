// The page's files stored in the program, compressed with Brotli, and how the web view's
// requests for them are answered.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tarnwick::shell {

// One page file: its key (its path inside dist/, with a leading "/") and its content
// compressed with Brotli.
struct EmbeddedFile {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

enum class CspHashKind { script };

// A digest for a content security policy: "'sha256-" + Base64 of the SHA-256 + "'".
struct CspHash {
  CspHashKind kind;
  std::string_view value;
};

// The digests of the inline scripts of one page document.
struct PageCspHashes {
  std::string_view page;
  std::span<const CspHash> hashes;
};

// The page's files stored in the program. Refers only to static data and owns nothing,
// so copying it copies no file data.
struct EmbeddedFiles {
  std::span<const EmbeddedFile> files;
  std::span<const CspHash> script_hashes;
  std::span<const PageCspHashes> inline_script_hashes;
};

// The files of dist/ as the build embedded them (generated at build time).
EmbeddedFiles embedded_files();

// The embedded files behind lookup by key. Decompresses on every call; caches nothing.
class Assets {
 public:
  explicit Assets(EmbeddedFiles files) : files_(files) {}

  // The file's content, or none when no file has the key or its data does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  std::span<const EmbeddedFile> files() const { return files_.files; }
  std::span<const CspHash> script_hashes() const { return files_.script_hashes; }
  std::span<const PageCspHashes> inline_script_hashes() const {
    return files_.inline_script_hashes;
  }
  const EmbeddedFiles& record() const { return files_; }

 private:
  EmbeddedFiles files_;
};

// Brotli data decompressed through 4,096-byte buffers, or none when it does not decode.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data);

struct ServedFile {
  std::vector<std::uint8_t> body;
  std::string_view content_type;
};

// Answers one request path of the page's origin: the stored file it names, else the
// same name with ".html" or "/index.html", else "/index.html".
std::optional<ServedFile> serve(const Assets& assets, std::string_view request_path);

// The content type that a key's extension names.
std::string_view content_type_for(std::string_view key);

}  // namespace tarnwick::shell
