#include <windows.h>

#include <utility>

#include "platform/platform.hpp"

namespace tarnwick::platform {
namespace {

constexpr std::intptr_t kNoHandle = -1;

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::expected<FileLock, std::error_code> FileLock::acquire(const std::filesystem::path& path,
                                                          std::chrono::milliseconds wait) {
  // Shared for reading and writing: only the byte-range lock below excludes.
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  FileLock lock(reinterpret_cast<std::intptr_t>(handle));
  // Asked again every few milliseconds, so that a holder that never lets go (stopped, hung)
  // ends the wait at its limit.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    OVERLAPPED whole{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole)) {
      return lock;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) return std::unexpected(last_os_error());
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(std::make_error_code(std::errc::timed_out));
    }
    Sleep(20);
  }
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  // Closing the handle releases its locks.
  if (handle_ != kNoHandle) CloseHandle(as_handle(handle_));
  handle_ = kNoHandle;
}

}  // namespace tarnwick::platform
