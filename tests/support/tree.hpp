// Whole-tree snapshots of folders and whole-file reads and writes, for every system.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace tarnwick::testing {

// Every entry under `root`, relative path -> content ("<dir>" for folders,
// "-> target" for links).
using Tree = std::map<std::string, std::string>;
Tree snapshot(const std::filesystem::path& root);
void write_tree(const std::filesystem::path& root, const Tree& tree);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace tarnwick::testing
