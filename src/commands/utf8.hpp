// UTF-8 checks for text read from files and paths.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8_lossy(std::string_view text);

}  // namespace tarnwick
