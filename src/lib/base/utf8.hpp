// UTF-8 checks for text read from files and paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {

// Decodes the UTF-8 sequence at `text[i]` (i < size): its code point and length, or none when it
// is ill-formed (an overlong form, a surrogate, a value past U+10FFFF, or cut short).
std::optional<std::pair<std::uint32_t, std::size_t>> decode_utf8(std::string_view text,
                                                                 std::size_t i);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8_lossy(std::string_view text);

// Appends one code point as UTF-8.
void append_utf8(std::string& out, std::uint32_t cp);

// UTF-16 (each element one code unit, as in Windows paths) as UTF-8. An unpaired surrogate
// gives none, or U+FFFD when `lossy`.
std::optional<std::string> utf16_to_utf8(std::wstring_view units, bool lossy);

}  // namespace tarnwick
