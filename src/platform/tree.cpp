// Removing a folder tree without entering links, on every system.
#include <vector>

#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick::platform {

std::error_code remove_tree(const fs::path& path) {
  auto kind = entry_kind(path);
  if (!kind) return kind.error();
  if (*kind == EntryKind::missing) return {};
  if (*kind == EntryKind::real_dir) {
    // The entries are listed whole before any is removed.
    std::vector<DirEntry> entries;
    if (auto e = list_dir(path, [&](const DirEntry& entry) {
          entries.push_back(entry);
          return std::error_code();
        })) {
      return e;
    }
    for (const DirEntry& entry : entries) {
      if (auto e = entry.is_real_dir ? remove_tree(entry.path) : remove_entry(entry.path)) return e;
    }
  }
  return remove_entry(path);
}

}  // namespace tarnwick::platform
