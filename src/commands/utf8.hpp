// UTF-8 checks for text read from files and paths.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8_lossy(std::string_view text);

// A path from UTF-8 text (on Windows the text is not read in the ANSI code page).
inline std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace tarnwick
