// The embedded page files: decompression, the serving of the page's requests, and the
// files that the build embedded.
#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <random>
#include <string>
#include <vector>

namespace tarnwick::shell {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  // Brotli's bound plus 16 spare bytes; BrotliEncoderCompress sets `size` to the bytes it wrote,
  // and the vector is cut to that. Quality 5 is used.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A page folder of a few files, compressed as the build does it.
class Fixture {
 public:
  Fixture(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (const auto& [key, content] : files) {
      keys_.push_back(key);
      data_.push_back(compress(content));
    }
    // A second pass, run after keys_ and data_ stop growing, so that addresses taken from their
    // elements are not moved by a later push_back.
    for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], data_[i]});
  }
  // Each call builds a fresh Assets over the current entries, so a corrupt() done earlier shows in
  // the next call.
  Assets assets() const { return Assets(EmbeddedFiles{entries_, {}, {}}); }
  // Replaces a file's stored data with bytes that are not Brotli.
  void corrupt(std::size_t index) {
    // Four 0xff bytes are not a valid Brotli stream, so that file fails to decompress.
    data_[index] = {0xff, 0xff, 0xff, 0xff};
    entries_[index].brotli = data_[index];
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> data_;
  std::vector<EmbeddedFile> entries_;
};

TEST(Assets, ServesTheRequestedFileOrFallsBackToTheIndex) {
  Fixture page{{"/index.html", "INDEX"},
               {"/assets/index-CJw-OfsO.js", "SCRIPT"},
               {"/assets/index-DdCllTLV.css", "STYLE"},
               {"/icon.svg", "ICON"},
               {"/docs/index.html", "DOCS"},
               {"/a b/ü.txt", "SPACED"}};
  Assets assets = page.assets();
  struct Case {
    std::string path, body, type;
  };
  // Paths are percent-decoded before lookup: %2E and %2e both give a dot, %20 a space, %C3%BC "ü".
  // An unknown path, a second trailing "/", a "%" not followed by two hex digits or an escape
  // giving invalid UTF-8 falls back to index.html. An unknown extension is served as
  // application/octet-stream.
  const Case cases[] = {
      {"", "INDEX", "text/html"},  // the bare origin
      {"/", "INDEX", "text/html"},
      {"/index", "INDEX", "text/html"},  // the name without its extension
      {"/index.html", "INDEX", "text/html"},
      {"/assets/index-CJw-OfsO.js", "SCRIPT", "text/javascript"},
      {"/assets/index-DdCllTLV.css", "STYLE", "text/css"},
      {"/assets/index-DdCllTLV.css/", "STYLE", "text/css"},  // one trailing "/" dropped
      {"/assets/index-DdCllTLV%2Ecss", "STYLE", "text/css"},
      {"/assets/index-DdCllTLV%2ecss", "STYLE", "text/css"},
      {"/icon.svg", "ICON", "image/svg+xml"},
      {"/docs", "DOCS", "text/html"},  // the "/index.html" form
      {"/a%20b/%C3%BC.txt", "SPACED", "application/octet-stream"},
      {"/assets/", "INDEX", "text/html"},                      // the script's folder
      {"/profiles", "INDEX", "text/html"},                     // a screen's name
      {"/assets/index-DdCllTLV.css//", "INDEX", "text/html"},  // only one "/" is dropped
      {"/%zz%2", "INDEX", "text/html"},                        // a "%" without two digits stays
      {"/%FF", "INDEX", "text/html"},                          // invalid UTF-8
  };
  for (const Case& c : cases) {
    auto served = serve(assets, c.path);
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(as_text(served->body), c.body) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
}

TEST(Assets, DataThatDoesNotDecompressCountsAsMissing) {
  Fixture page{{"/index.html", "INDEX"}, {"/app.js", "SCRIPT"}};
  // With the script's data spoiled, get finds nothing and serve falls back to the index.
  page.corrupt(1);
  EXPECT_FALSE(page.assets().get("/app.js"));
  EXPECT_EQ(as_text(serve(page.assets(), "/app.js")->body), "INDEX");

  // With the index spoiled too, serve has nothing to fall back on and fails.
  page.corrupt(0);
  EXPECT_FALSE(serve(page.assets(), "/"));
  // An empty file set has no index either.
  EXPECT_FALSE(Fixture{}.assets().get("/index.html"));
}

TEST(Assets, DecompressesAcrossManyBuffers) {
  // Seed 7 gives the same 200000 letters on each run; random letters compress poorly, so the data
  // exceeds the two 4096-byte buffers the assert requires.
  std::mt19937 random(7);
  std::string text;
  for (int i = 0; i < 200000; ++i) text.push_back(static_cast<char>('a' + random() % 26));
  auto data = compress(text);
  ASSERT_GT(data.size(), 4096u * 2);
  auto out = brotli_decompress(data);
  ASSERT_TRUE(out);
  EXPECT_EQ(as_text(*out), text);

  // Half a stream has no proper end and must fail instead of giving a partial text; empty input
  // fails as well.
  data.resize(data.size() / 2);  // cut short
  EXPECT_FALSE(brotli_decompress(data));
  EXPECT_FALSE(brotli_decompress({}));
}

// The form of a Content-Security-Policy hash source: the base64 of the SHA-256 digest after
// "sha256-", in single quotes. The 32 digest bytes encode to 44 characters plus the NUL that
// EVP_EncodeBlock writes, within the 64-byte buffer; its return value, 44, excludes the NUL.
std::string csp_digest(const std::vector<std::uint8_t>& content) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(content.data(), content.size(), digest);
  unsigned char base64[64];
  int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

// The build embedded every file of the page with the digests of its scripts.
TEST(Assets, TheBuiltPageIsEmbeddedWhole) {
  Assets assets(embedded_files());
  std::vector<std::string> digests;
  bool has_index = false;
  for (const EmbeddedFile& file : assets.files()) {
    auto content = assets.get(file.key);
    ASSERT_TRUE(content) << file.key;
    EXPECT_TRUE(file.key.starts_with("/")) << file.key;
    has_index = has_index || file.key == "/index.html";
    if (file.key.ends_with(".js")) digests.push_back(csp_digest(*content));
  }
  EXPECT_TRUE(has_index);
  // Hashes are matched in file order: the i-th .js file must give the i-th script hash.
  ASSERT_EQ(assets.script_hashes().size(), digests.size());
  for (std::size_t i = 0; i < digests.size(); ++i) {
    EXPECT_EQ(assets.script_hashes()[i].kind, CspHashKind::script);
    EXPECT_EQ(assets.script_hashes()[i].value, digests[i]);
  }
  // The build is expected to record no inline script hashes.
  EXPECT_TRUE(assets.inline_script_hashes().empty());
  // The page served at "/" must be the real index, recognised by its title.
  std::string index = as_text(serve(assets, "/")->body);
  EXPECT_NE(index.find("<title>Tarnwick</title>"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick::shell
