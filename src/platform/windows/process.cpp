#include <windows.h>

#include "platform/platform.hpp"

namespace tarnwick::platform {

std::uint32_t current_process_id() { return GetCurrentProcessId(); }

bool process_running(std::uint32_t id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  // A process that exists but may not be queried is running all the same.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace tarnwick::platform
