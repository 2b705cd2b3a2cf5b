// The scanning core of the program's JSON readers: where a stretch of JSON text ends. Each
// function starts at a byte offset and gives the offset just behind what it passes over. The
// strict reader builds its faults on these; the shell finds its way through answers and
// request lines with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarnwick::json_scan {

// What a text that ends too early gives.
inline constexpr std::size_t kNoEnd = std::string_view::npos;

// True when one of the eight bytes of `word` ends a plain run of string text: a control
// character, '"' or '\\'. Lets readers and writers pass over such runs eight bytes at a time.
constexpr bool ends_plain_run(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHigh;
  return (below_space | has_zero(word ^ ('"' * kOnes)) | has_zero(word ^ ('\\' * kOnes))) != 0;
}

// The end of the plain run of string text that starts at `from` (see ends_plain_run).
inline std::size_t plain_run_end(std::string_view text, std::size_t from) {
  std::size_t i = from;
  std::uint64_t word;
  while (text.size() - i >= sizeof word &&
         (std::memcpy(&word, text.data() + i, sizeof word), !ends_plain_run(word))) {
    i += sizeof word;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\' || c < 0x20) break;
  }
  return i;
}

// JSON white space (space, tab, line feed, carriage return); indentation passes eight spaces
// at a time.
inline std::size_t whitespace_end(std::string_view text, std::size_t from) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
  constexpr std::uint64_t kSpaces = 0x2020202020202020u;
  std::uint64_t word;
  while (size - i >= sizeof word && (std::memcpy(&word, data + i, sizeof word), word == kSpaces)) {
    i += sizeof word;
  }
  for (; i < size; ++i) {
    const char c = data[i];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
  }
  return i;
}

// Decimal digits.
inline std::size_t digits_end(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i;
}

// The rest scan valid JSON only: text that the program wrote or a parser has checked.

// The string whose opening quotation mark is at `open`, or kNoEnd when it does not close.
inline std::size_t string_end(std::string_view text, std::size_t open) {
  const char* const data = text.data();
  std::size_t i = open + 1;
  while (i < text.size()) {
    const void* quote = std::memchr(data + i, '"', text.size() - i);
    if (!quote) return kNoEnd;
    const auto q = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
    // The quotation mark closes the string unless an odd run of backslashes escapes it.
    std::size_t slashes = 0;
    while (q - slashes > open + 1 && data[q - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return q + 1;
    i = q + 1;
  }
  return kNoEnd;
}

// The value that starts at `at` of JSON text without white space, or kNoEnd when it runs past
// the text. A scalar ends at the next ',', '}' or ']', or with the text.
inline std::size_t value_end(std::string_view text, std::size_t at) {
  if (at >= text.size()) return kNoEnd;
  const char first = text[at];
  if (first == '"') return string_end(text, at);
  if (first != '{' && first != '[') {
    std::size_t i = at;
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
    return i == at ? kNoEnd : i;
  }
  std::size_t depth = 0;
  for (std::size_t i = at; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      i = string_end(text, i);
      if (i == kNoEnd) return kNoEnd;
      continue;
    }
    ++i;
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i;
    }
  }
  return kNoEnd;
}

}  // namespace tarnwick::json_scan
