// Removing a folder tree without entering links, on every system.
#include <vector>

#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick::platform {
namespace {

// Lets the owner change a real folder that may not be changed now.
void clear_read_only_dir(const fs::path& dir);

std::error_code remove_tree_with(const fs::path& path, bool clear_marks) {
  auto kind = entry_kind(path);
  if (!kind) return kind.error();
  if (*kind == EntryKind::missing) return {};
  if (*kind == EntryKind::real_dir) {
    if (clear_marks) clear_read_only_dir(path);
    // The entries are listed whole before any is removed.
    std::vector<DirEntry> entries;
    if (auto e = list_dir(path, [&](const DirEntry& entry) {
          entries.push_back(entry);
          return std::error_code();
        })) {
      return e;
    }
    for (const DirEntry& entry : entries) {
      if (auto e = entry.is_real_dir ? remove_tree_with(entry.path, clear_marks)
                                     : remove_entry(entry.path)) {
        return e;
      }
    }
  }
  return remove_entry(path);
}

void clear_read_only_dir(const fs::path& dir) {
  std::error_code ignored;
  // On Linux the owner needs read, write and search permission to empty a folder; on Windows
  // the attribute is cleared by remove_entry, and this asks for nothing more.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
}

}  // namespace

std::error_code remove_tree(const fs::path& path) { return remove_tree_with(path, false); }

std::error_code remove_own_tree(const fs::path& path) { return remove_tree_with(path, true); }

}  // namespace tarnwick::platform
