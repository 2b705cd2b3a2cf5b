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

namespace {

// Calls `visit` with the find data of each entry of `dir` but "." and "..".
template <class Visit>
std::error_code find_entries(const fs::path& dir, Visit visit) {
  WIN32_FIND_DATAW data;
  HANDLE found = FindFirstFileExW((dir / L"*").c_str(), FindExInfoBasic, &data,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (found == INVALID_HANDLE_VALUE) return last_os_error();
  std::unique_ptr<void, FindCloser> closer(found);
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (auto e = visit(dir / name, data)) return e;
  } while (FindNextFileW(found, &data));
  std::error_code error = last_os_error();
  if (error.value() == ERROR_NO_MORE_FILES) return {};
  return error;
}

// A folder that is a reparse point (a junction, a link to a folder) is removed itself, never
// entered. The read-only attribute, which blocks removal, is cleared first.
std::error_code remove_entry(const fs::path& path, DWORD attributes) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    auto e = find_entries(path, [](const fs::path& entry, const WIN32_FIND_DATAW& data) {
      return remove_entry(entry, data.dwFileAttributes);
    });
    if (e) return e;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      !SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    return last_os_error();
  }
  if (!(folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()))) {
    return last_os_error();
  }
  return {};
}

}  // namespace

std::error_code list_dir(const fs::path& dir,
                         const std::function<std::error_code(const DirEntry&)>& visit) {
  return find_entries(dir, [&](const fs::path& path, const WIN32_FIND_DATAW& data) {
    // A symbolic link or junction to a folder is a reparse point of the name-surrogate kind;
    // dwReserved0 holds its tag.
    const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                      IsReparseTagNameSurrogate(data.dwReserved0);
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return visit(DirEntry{path, folder && !link});
  });
}

std::error_code remove_tree(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    std::error_code error = last_os_error();
    if (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND) return {};
    return error;
  }
  return remove_entry(path, attributes);
}

}  // namespace tarnwick::platform
