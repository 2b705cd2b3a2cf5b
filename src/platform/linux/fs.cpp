#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick::platform {

std::error_code create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return ec;
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

std::error_code copy_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return ec;
}

std::error_code list_dir(const fs::path& dir,
                         const std::function<std::error_code(const DirEntry&)>& visit) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // The entry's own type: a link to a folder is not a folder.
    auto type = it->symlink_status(ec).type();
    if (ec) return ec;
    if (auto e = visit(DirEntry{it->path(), type == fs::file_type::directory})) return e;
  }
  return ec;
}

}  // namespace tarnwick::platform
