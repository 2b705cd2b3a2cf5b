/*
 * Serves the page's embedded files. A request path is percent-decoded into a key and tried with
 * fallbacks. Each key is found by a straight search, and its Brotli data is decompressed anew
 * through a fixed buffer. The content type comes from the key's extension alone.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>

#include "base/utf8.hpp"

namespace tarnwick::shell {
namespace {

// The size of both the input pieces fed to the decoder and the output buffer emptied after each
// call.
constexpr std::size_t kBufferSize = 4096;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each "%" with two hexadecimal digits becomes that byte; any other "%" stays.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "a%2Fb" gives "a/b", while "%zz" and a trailing "%4"
    // stay as they are.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(data.size());
  std::array<std::uint8_t, kBufferSize> buffer;
  std::size_t offset = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = data.data();
  for (;;) {
    // The input is read in pieces of at most one buffer's size.
    if (available_in == 0 && offset < data.size()) {
      next_in = data.data() + offset;
      available_in = std::min(kBufferSize, data.size() - offset);
      offset += available_in;
    }
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // A call can write output and also report success or failure, so its output is kept before the
    // result is looked at.
    out.insert(out.end(), buffer.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder asks for more input after all of it was given, so the data ends mid-stream;
        // NEEDS_MORE_OUTPUT just loops to empty the buffer again.
        if (available_in == 0 && offset == data.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      default:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> Assets::get(std::string_view key) const {
  // A handful of files: a straight search costs nothing next to the decompression.
  for (const EmbeddedFile& file : files_.files) {
    if (file.key == key) return brotli_decompress(file.brotli);
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view key) {
  std::size_t dot = key.rfind('.');
  // The part from the last "." on, lower-cased, so "/A.HTML" is text/html, while "/a.b/c" takes
  // ".b/c" and is application/octet-stream.
  std::string extension = dot == std::string_view::npos ? "" : std::string(key.substr(dot));
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".html") return "text/html";
  if (extension == ".js") return "text/javascript";
  if (extension == ".css") return "text/css";
  if (extension == ".svg") return "image/svg+xml";
  return "application/octet-stream";
}

std::optional<ServedFile> serve(const Assets& assets, std::string_view request_path) {
  std::string_view path = request_path;
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = to_valid_utf8_lossy(percent_decode(path));
  std::string_view name = decoded;
  if (name.starts_with('/')) name.remove_prefix(1);
  if (name.empty()) name = "index.html";

  const std::string name_text(name);
  // Example: "/settings/" tries "/settings", "/settings.html", "/settings/index.html", then
  // "/index.html". A candidate that is missing or fails to decompress falls through to the next,
  // so none comes back only when "/index.html" itself cannot be had.
  for (const std::string& candidate :
       {name_text, name_text + ".html", name_text + "/index.html", std::string("index.html")}) {
    std::string key = "/" + candidate;
    if (auto body = assets.get(key)) return ServedFile{std::move(*body), content_type_for(key)};
  }
  return std::nullopt;
}

}  // namespace tarnwick::shell
