#include <cerrno>
#include <cstdio>

#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick::platform {

std::error_code rename_entry(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return last_os_error();
  return {};
}

std::error_code remove_entry(const fs::path& path) {
  // remove() unlinks a file or link and removes an empty folder; it never follows a link.
  if (std::remove(path.c_str()) != 0) return last_os_error();
  return {};
}

std::expected<EntryKind, std::error_code> entry_kind(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return EntryKind::missing;
  if (ec) return std::unexpected(ec);
  return status.type() == fs::file_type::directory ? EntryKind::real_dir : EntryKind::other;
}

}  // namespace tarnwick::platform
