// A file held open by another handle, as another program would hold it.
#pragma once

#include <windows.h>

#include <filesystem>

namespace tarnwick::testing {

// Opens `path` for reading, sharing only what `share` allows, until it goes out of scope.
class OpenElsewhere {
 public:
  OpenElsewhere(const std::filesystem::path& path, DWORD share)
      : handle_(
            CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~OpenElsewhere() { CloseHandle(handle_); }
  OpenElsewhere(const OpenElsewhere&) = delete;
  OpenElsewhere& operator=(const OpenElsewhere&) = delete;
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace tarnwick::testing
