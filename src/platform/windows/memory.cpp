/*
 * Reports how many bytes can still be allocated, or none when the system query fails.
 */
#include <windows.h>

#include <algorithm>

#include "platform/platform.hpp"

namespace tarnwick::platform {

std::optional<std::uint64_t> available_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  // The smaller of free physical memory and the process's free virtual address space.
  return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

}  // namespace tarnwick::platform
