// Times changed_entries over two folder trees: the best of R runs, in milliseconds, and how
// many entries it gave.
//
//   bench-tree-diff COPY ORIGINAL [R]
#include "commands/tree_diff.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s COPY ORIGINAL [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  double best_ms = -1;
  std::size_t changed = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto result = tarnwick::changed_entries(argv[1], argv[2]);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
      std::fprintf(stderr, "%s\n", tarnwick::tree_diff_error_text(result.error()).c_str());
      return 1;
    }
    changed = result->size();
    if (best_ms < 0 || ms < best_ms) best_ms = ms;
  }
  std::printf("%.1f %zu\n", best_ms, changed);
  return 0;
}
