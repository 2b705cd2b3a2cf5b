// The application context from which the shell is built.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarnwick::shell {

// One page file stored in the program, compressed with Brotli.
struct EmbeddedFile {
  std::string_view path;
  std::span<const std::uint8_t> brotli;
};

// The page's files stored in the program. Refers only to static data and owns nothing,
// so copying it copies no file data.
struct EmbeddedFiles {
  std::span<const EmbeddedFile> files;
  std::span<const std::string_view> script_hashes;
};

struct PackageInfo {
  std::string_view name;
  std::string_view version;
  std::string_view identifier;
};

struct AppContext {
  PackageInfo package;
  EmbeddedFiles assets;
};

// Builds the whole context from values stored in the program and the given files.
AppContext build_app_context(EmbeddedFiles assets);

}  // namespace tarnwick::shell
