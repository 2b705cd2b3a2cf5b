/*
 * Turns folder trees into a map from relative path to content, and back again, so tests can
 * compare whole trees. snapshot walks a tree and records folders, links and file bytes under UTF-8
 * keys with forward slashes. write_tree recreates such a map on disk, and read_file and write_file
 * move whole files as raw bytes.
 */
#include "tree.hpp"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace tarnwick::testing {

// Paths are UTF-8 in the tree's keys on every system.
Tree snapshot(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  // A missing root gives an empty tree instead of throwing.
  if (!fs::exists(fs::symlink_status(root, ec))) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // Lexically: a link is named by its own path, not by where it leads.
    const std::u8string generic = it->path().lexically_relative(root).generic_u8string();
    // The UTF-8 bytes are copied unchanged into an ordinary string key.
    std::string rel(generic.begin(), generic.end());
    if (it->is_symlink()) {
      const std::u8string target = fs::read_symlink(it->path()).u8string();
      // For example, a link to "a.dll" is recorded as "-> a.dll".
      tree[rel] = "-> " + std::string(target.begin(), target.end());
      // The walk never descends through a link to a folder.
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      tree[rel] = "<dir>";
    } else {
      tree[rel] = read_file(it->path());
    }
  }
  return tree;
}

void write_tree(const fs::path& root, const Tree& tree) {
  fs::create_directories(root);
  for (const auto& [rel, content] : tree) {
    fs::path path = root / fs::path(std::u8string(rel.begin(), rel.end()));
    // A file whose content is exactly "<dir>" becomes a folder. Entries starting with "-> " are
    // written as plain files holding that text.
    if (content == "<dir>") {
      fs::create_directories(path);
    } else {
      write_file(path, content);
    }
  }
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& content) {
  // Missing parent folders are created, so a nested path can be written directly.
  fs::create_directories(path.parent_path());
  // trunc replaces any earlier content in full.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace tarnwick::testing
