#include <windows.h>

#include <memory>

#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick::platform {
namespace {

bool is_dir(const fs::path& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Makes one folder; a folder that exists already is no error.
std::error_code make_dir(const fs::path& dir) {
  if (CreateDirectoryW(dir.c_str(), nullptr)) return {};
  std::error_code error = last_os_error();
  if (error.value() == ERROR_ALREADY_EXISTS && is_dir(dir)) return {};
  return error;
}

struct FindCloser {
  void operator()(HANDLE handle) const { FindClose(handle); }
};

}  // namespace

std::error_code create_dirs(const fs::path& dir) {
  std::error_code error = make_dir(dir);
  if (error.value() != ERROR_PATH_NOT_FOUND) return error;
  // A parent is missing: make the parents, then the folder itself.
  const fs::path parent = dir.parent_path();
  if (parent.empty() || parent == dir) return error;
  if (auto e = create_dirs(parent)) return e;
  return make_dir(dir);
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_os_error();
  }
  return {};
}

std::error_code copy_file(const fs::path& from, const fs::path& to) {
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return last_os_error();
  return {};
}

std::error_code list_dir(const fs::path& dir,
                         const std::function<std::error_code(const DirEntry&)>& visit) {
  WIN32_FIND_DATAW data;
  HANDLE found = FindFirstFileExW((dir / L"*").c_str(), FindExInfoBasic, &data,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (found == INVALID_HANDLE_VALUE) return last_os_error();
  std::unique_ptr<void, FindCloser> closer(found);
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    // A symbolic link or junction to a folder is a reparse point of the name-surrogate kind;
    // dwReserved0 holds its tag.
    const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      IsReparseTagNameSurrogate(data.dwReserved0);
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (auto e = visit(DirEntry{dir / name, folder && !link})) return e;
  } while (FindNextFileW(found, &data));
  std::error_code error = last_os_error();
  if (error.value() == ERROR_NO_MORE_FILES) return {};
  return error;
}

}  // namespace tarnwick::platform
