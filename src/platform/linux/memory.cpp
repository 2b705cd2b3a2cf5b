#include <cstdio>
#include <cstring>

#include "platform/platform.hpp"

namespace tarnwick::platform {

std::optional<std::uint64_t> available_memory() {
  // The kernel's own estimate of what can be given without swapping, in KiB.
  std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
  if (meminfo == nullptr) return std::nullopt;
  std::optional<std::uint64_t> available;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      available = std::uint64_t{kib} * 1024;
      break;
    }
  }
  std::fclose(meminfo);
  return available;
}

}  // namespace tarnwick::platform
