/*
 * Carries out folder creation, renaming, copying, listing and stat queries on Windows through
 * Win32 calls. Listing runs through each_entry, which walks FindFirstFileExW and FindNextFileW and
 * hands each raw find record to list_dir or list_dir_stats; these read kind, size and time
 * straight from that record. is_link decides which reparse points count as links, and file_time
 * turns 100 ns ticks into FileTime. Handles are held by unique_ptr with FindCloser or
 * HandleCloser, so every early return closes them.
 */
#include <windows.h>
#include <winioctl.h>

#include <memory>
#include <vector>

#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick::platform {
namespace {

// Reparse points are not excluded here, unlike in make_dir, so a link with the directory attribute
// counts as a folder.
bool is_dir(const fs::path& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Deleters for unique_ptr<void, ...>: this one closes find handles, HandleCloser ordinary handles.
struct FindCloser {
  void operator()(HANDLE handle) const { FindClose(handle); }
};

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

// A symbolic link or junction is a reparse point of the name-surrogate kind; dwReserved0 of
// the find data holds its tag.
bool is_link(const WIN32_FIND_DATAW& data) {
  // The attribute is tested first, since dwReserved0 holds a reparse tag only for reparse points.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(data.dwReserved0);
}

// A time in 100 ns steps since 1601.
FileTime file_time(const FILETIME& at) {
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(at.dwHighDateTime) << 32) | at.dwLowDateTime;
  // Example: 15'000'000 ticks give 1 second and 5'000'000 * 100 = 500'000'000 nanoseconds; the
  // remainder times 100 stays below 10^9, within uint32.
  return FileTime{static_cast<std::int64_t>(ticks / 10'000'000),
                  static_cast<std::uint32_t>(ticks % 10'000'000) * 100};
}

}  // namespace

std::error_code make_dir(const fs::path& dir) {
  if (CreateDirectoryW(dir.c_str(), nullptr)) return {};
  // Taken before GetFileAttributesW, which would overwrite the last error.
  std::error_code error = last_os_error();
  // A link or junction there is not a folder to fill.
  const DWORD attributes = GetFileAttributesW(dir.c_str());
  // Only a real folder, with the directory attribute and no reparse point, counts as already made;
  // a file or link there gives back ERROR_ALREADY_EXISTS.
  if (error.value() == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return {};
  }
  return error;
}

namespace {

// Makes one folder for create_dirs; a folder that exists already is no error.
std::error_code make_one_dir(const fs::path& dir) {
  if (CreateDirectoryW(dir.c_str(), nullptr)) return {};
  std::error_code error = last_os_error();
  if (error.value() == ERROR_ALREADY_EXISTS && is_dir(dir)) return {};
  return error;
}

}  // namespace

std::error_code create_dirs(const fs::path& dir) {
  std::error_code error = make_one_dir(dir);
  // Any other result, success included, ends here; only a missing parent leads on.
  if (error.value() != ERROR_PATH_NOT_FOUND) return error;
  // A parent is missing: make the parents, then the folder itself.
  const fs::path parent = dir.parent_path();
  if (parent.empty() || parent == dir) return error;
  if (auto e = create_dirs(parent)) return e;
  return make_one_dir(dir);
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
  // MOVEFILE_WRITE_THROUGH returns only once the move is flushed, which is why sync_dir does
  // nothing on Windows.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return last_os_error();
  }
  return {};
}

std::error_code copy_file(const fs::path& from, const fs::path& to) {
  // FALSE lets the copy overwrite an existing file at `to`.
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return last_os_error();
  return {};
}

namespace {

// Hands each entry of `dir` but "." and ".." to `visit` as the listing gives it; the first
// error, of the listing or of `visit`, ends it.
template <class Visit>
std::error_code each_entry(const fs::path& dir, Visit&& visit) {
  WIN32_FIND_DATAW data;
  // The "*" pattern matches every name; FindExInfoBasic leaves out short 8.3 names, and
  // FIND_FIRST_EX_LARGE_FETCH asks for a larger buffer per call.
  HANDLE found = FindFirstFileExW((dir / L"*").c_str(), FindExInfoBasic, &data,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (found == INVALID_HANDLE_VALUE) return last_os_error();
  std::unique_ptr<void, FindCloser> closer(found);
  do {
    const std::wstring_view name = data.cFileName;
    // In a do-while, continue jumps to the condition, so FindNextFileW still runs after "." and
    // "..".
    if (name == L"." || name == L"..") continue;
    if (auto e = visit(name, data)) return e;
  } while (FindNextFileW(found, &data));
  // The loop ends when FindNextFileW fails; ERROR_NO_MORE_FILES marks the normal end, any other
  // code a failure.
  std::error_code error = last_os_error();
  if (error.value() == ERROR_NO_MORE_FILES) return {};
  return error;
}

}  // namespace

std::error_code list_dir(const fs::path& dir,
                         const std::function<std::error_code(const DirEntry&)>& visit) {
  return each_entry(dir, [&](std::wstring_view name, const WIN32_FIND_DATAW& data) {
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link or junction to a folder has the directory attribute too, so it is reported as not a
    // real folder.
    return visit(DirEntry{dir / name, folder && !is_link(data)});
  });
}

std::error_code list_dir_stats(
    const fs::path& dir,
    const std::function<std::error_code(const fs::path& name, const EntryStat&)>& visit) {
  // The listing itself carries each entry's kind, size and time: no call per entry.
  return each_entry(dir, [&](std::wstring_view name, const WIN32_FIND_DATAW& data) {
    EntryStat stat;
    // Links are checked before the directory bit, since a directory link carries that bit as well.
    if (is_link(data)) {
      stat.kind = EntryStat::Kind::link;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      stat.kind = EntryStat::Kind::folder;
    } else {
      stat.kind = EntryStat::Kind::regular;
      // Only regular entries get a size and time; links and folders keep 0 and the zero FileTime.
      stat.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      stat.modified = file_time(data.ftLastWriteTime);
    }
    return visit(fs::path(name), stat);
  });
}

std::expected<EntryStat, std::error_code> followed_stat(const fs::path& path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened; without FILE_FLAG_OPEN_REPARSE_POINT the
  // open follows links to their target.
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  std::unique_ptr<void, HandleCloser> closer(handle);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return std::unexpected(last_os_error());
  EntryStat stat;
  // No other kind is given here: anything that is not a folder is reported as regular.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    stat.kind = EntryStat::Kind::folder;
  } else {
    stat.kind = EntryStat::Kind::regular;
    stat.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    stat.modified = file_time(info.ftLastWriteTime);
  }
  return stat;
}

std::expected<std::string, std::error_code> link_target(const fs::path& link) {
  // The reparse point itself, not what it names.
  HANDLE handle = CreateFileW(
      link.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  std::unique_ptr<void, HandleCloser> closer(handle);
  // The largest reparse data size, so any reparse point fits in one call.
  std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &size, nullptr)) {
    return std::unexpected(last_os_error());
  }
  // Only the `size` bytes returned are kept, so two targets compare by exactly the stored data.
  return std::string(buffer.data(), size);
}

}  // namespace tarnwick::platform
