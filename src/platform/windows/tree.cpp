#include <windows.h>

#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick::platform {
namespace {

constexpr DWORD kLinkOrDir = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// True for a folder that holds no entry.
bool is_empty_dir(const fs::path& path) {
  bool empty = true;
  auto listed = list_dir(path, [&](const DirEntry&) {
    empty = false;
    return std::make_error_code(std::errc::directory_not_empty);
  });
  return empty && !listed;
}

}  // namespace

std::error_code rename_entry(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
  std::error_code error = last_os_error();
  // As on other systems, a folder takes the place of an empty real folder.
  if (error.value() == ERROR_ALREADY_EXISTS || error.value() == ERROR_ACCESS_DENIED) {
    auto from_kind = entry_kind(from);
    auto to_kind = entry_kind(to);
    if (from_kind && to_kind && *from_kind == EntryKind::real_dir &&
        *to_kind == EntryKind::real_dir && is_empty_dir(to) && RemoveDirectoryW(to.c_str()) &&
        MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
  }
  return error;
}

std::error_code remove_entry(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_os_error();
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      !SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    return last_os_error();
  }
  // A link or junction to a folder is removed as a folder; that removes the link only.
  const bool ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                          : DeleteFileW(path.c_str());
  if (!ok) return last_os_error();
  return {};
}

std::expected<EntryKind, std::error_code> entry_kind(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    std::error_code error = last_os_error();
    if (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND) {
      return EntryKind::missing;
    }
    return std::unexpected(error);
  }
  // Any reparse point on a folder (a symbolic link, a junction) counts as a link here.
  return (attributes & kLinkOrDir) == FILE_ATTRIBUTE_DIRECTORY ? EntryKind::real_dir
                                                               : EntryKind::other;
}

}  // namespace tarnwick::platform
