// bench-brotli-size FILE...: prints each file's size and its size after Brotli compression
// with the settings the page embedder uses, one line per file: "<bytes> <compressed> <path>".
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 1024);
    std::size_t size = out.size();
    if (!in.good() && !in.eof()) return 1;
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                               &size, out.data())) {
      std::fprintf(stderr, "bench-brotli-size: cannot compress %s\n", argv[i]);
      return 1;
    }
    std::printf("%zu %zu %s\n", data.size(), size, argv[i]);
  }
  return 0;
}
