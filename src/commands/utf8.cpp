/*
 * Checks, repairs and produces UTF-8. One decoder, sequence_length, gives the length of the
 * well-formed sequence at a position, or 0. is_valid_utf8 walks the text with it, skipping
 * eight-byte blocks that are pure ASCII. to_valid_utf8_lossy copies the good sequences and puts
 * U+FFFD in place of each bad byte. utf16_to_utf8 joins surrogate pairs into code points and
 * encodes them with append_utf8, and it either rejects unpaired units or replaces them.
 */
#include "commands/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tarnwick {
namespace {

// Length of the well-formed sequence at text[i], or 0 when it is ill-formed.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  std::uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // Only the second byte gets a narrowed range; the third and fourth bytes just need the 10xxxxxx
  // form. E0 80 80 fails because 0x80 is below 0xA0.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as ill-formed, and nothing is read past the
  // end.
  if (i + len > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  return len;
}

}  // namespace

// The form is chosen by the size of cp, with no checks: 0xE9 is below 0x800 and becomes C3 A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Runs of ASCII, eight bytes at a time.
    std::uint64_t word;
    // The fast path runs only while eight bytes remain. memcpy avoids an unaligned load. Any byte
    // with its top bit set sends this position to the per-sequence check.
    if (text.size() - i >= sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += sizeof word;
        continue;
      }
    }
    std::size_t len = sequence_length(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string to_valid_utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = sequence_length(text, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // The loop moves on by one byte, so each bad byte gives its own U+FFFD: a lone C3 becomes EF
      // BF BD. The output can grow past the reserved size.
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::optional<std::string> utf16_to_utf8(std::wstring_view units, bool lossy) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto unit = static_cast<std::uint32_t>(units[i]);
    std::uint32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() &&
        static_cast<std::uint32_t>(units[i + 1]) >= 0xDC00 &&
        static_cast<std::uint32_t>(units[i + 1]) <= 0xDFFF) {
      // The ++i consumes the low surrogate: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<std::uint32_t>(units[++i]) - 0xDC00);
    } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0xFFFF) {
      if (!lossy) return std::nullopt;
      cp = 0xFFFD;
    }
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace tarnwick
