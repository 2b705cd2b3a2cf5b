#include <windows.h>

#include <algorithm>

#include "platform/platform.hpp"

namespace tarnwick::platform {
namespace {

// Other programs may read, write, rename or delete the file while it is open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ReadFile and WriteFile take at most this many bytes at once.
constexpr std::size_t kMaxChunk = 1u << 30;

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

HANDLE open(const std::filesystem::path& path, DWORD access, DWORD disposition) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

std::expected<File, std::error_code> File::open_read(const std::filesystem::path& path) {
  // A folder cannot be opened this way: it fails with "access denied".
  HANDLE handle = open(path, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  return File(reinterpret_cast<std::intptr_t>(handle));
}

std::expected<File::Info, std::error_code> File::info() const {
  // Pipes and devices are no disk files; a folder is never opened by open_read here.
  const DWORD type = GetFileType(as_handle(handle_));
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    return std::unexpected(last_os_error());
  }
  if (type != FILE_TYPE_DISK) return Info{Info::Kind::other, 0};
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(as_handle(handle_), &data)) {
    return std::unexpected(last_os_error());
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Info{Info::Kind::folder, 0};
  const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return Info{Info::Kind::regular, size, data.nNumberOfLinks};
}

std::expected<File, std::error_code> File::create(const std::filesystem::path& path) {
  HANDLE handle = open(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  return File(reinterpret_cast<std::intptr_t>(handle));
}

std::expected<File, std::error_code> File::open_write(const std::filesystem::path& path) {
  // Refused for a file whose security forbids writing, and by the system for a read-only file.
  HANDLE handle = open(path, GENERIC_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  File file(reinterpret_cast<std::intptr_t>(handle));
  // The read-only attribute is checked here as well: where the system lets a privileged user
  // open such a file for writing, the file still says it is not to be changed.
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(handle, &data)) return std::unexpected(last_os_error());
  if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    return std::unexpected(std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
  }
  return file;
}

// Windows gives a file's room as it is written; there is nothing to set aside here.
std::error_code File::reserve(std::uint64_t) { return {}; }

std::error_code File::truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(as_handle(handle_), FileEndOfFileInfo, &end, sizeof end)) {
    return last_os_error();
  }
  return {};
}

std::expected<std::size_t, std::error_code> File::read(std::span<std::byte> buffer) {
  DWORD n = 0;
  DWORD wanted = static_cast<DWORD>(std::min(buffer.size(), kMaxChunk));
  if (!ReadFile(as_handle(handle_), buffer.data(), wanted, &n, nullptr)) {
    return std::unexpected(last_os_error());
  }
  return n;
}

std::error_code File::write_all(std::span<const std::byte> data) {
  while (!data.empty()) {
    DWORD n = 0;
    DWORD wanted = static_cast<DWORD>(std::min(data.size(), kMaxChunk));
    if (!WriteFile(as_handle(handle_), data.data(), wanted, &n, nullptr)) return last_os_error();
    data = data.subspan(n);
  }
  return {};
}

std::error_code File::sync() {
  if (!FlushFileBuffers(as_handle(handle_))) return last_os_error();
  return {};
}

std::error_code File::close() {
  if (handle_ == -1) return {};
  BOOL closed = CloseHandle(as_handle(handle_));
  handle_ = -1;
  if (!closed) return last_os_error();
  return {};
}

std::error_code replace_keeping_access(const std::filesystem::path& replacement,
                                       const std::filesystem::path& target) {
  // ReplaceFileW keeps the target's security; its attributes are given to the replacement
  // first, as not every implementation of the call carries them over.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kKept) != 0 &&
      !SetFileAttributesW(replacement.c_str(), attributes & kKept)) {
    return last_os_error();
  }
  if (!ReplaceFileW(target.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr)) {
    return last_os_error();
  }
  return {};
}

// The rename of replace_file is written through, so the folder needs no flush of its own.
void sync_dir(const std::filesystem::path&) {}

}  // namespace tarnwick::platform
