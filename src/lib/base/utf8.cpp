/*
 * Decodes, checks and converts UTF-8. decode_utf8 is the one decoder, and is_valid_utf8 and
 * to_valid_utf8_lossy both walk the text with it. utf16_to_utf8 joins surrogate pairs and encodes
 * each code point through append_utf8.
 */
#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tarnwick {

std::optional<std::pair<std::uint32_t, std::size_t>> decode_utf8(std::string_view text,
                                                                 std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // Reads text[i] unchecked, so i must be below the size.
  const unsigned char lead = byte(i);
  if (lead < 0x80) return std::pair<std::uint32_t, std::size_t>{lead, 1};
  std::size_t len;
  std::uint32_t cp;
  std::uint32_t min;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 up only values past U+10FFFF.
  // These and stray continuation bytes are refused here.
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, cp = lead & 0x1Fu, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, cp = lead & 0x0Fu, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, cp = lead & 0x07u, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - i < len) return std::nullopt;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  // min catches the overlong three- and four-byte forms, e.g. E0 80 80 decodes to 0. C3 A9 gives
  // 0xE9, length 2.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair<std::uint32_t, std::size_t>{cp, len};
}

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
    // After a word with a high bit set, one sequence is decoded, and the word test resumes at the
    // next offset.
    if (text.size() - i >= sizeof word) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += sizeof word;
        continue;
      }
    }
    const auto decoded = decode_utf8(text, i);
    if (!decoded) return false;
    i += decoded->second;
  }
  return true;
}

std::string to_valid_utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8(text, i);
    if (!decoded) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a cut-short E2 82 at the end yields two replacements, one per
      // byte.
      ++i;
    } else {
      out.append(text.substr(i, decoded->second));
      i += decoded->second;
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
      // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The pre-increment consumes the
      // low unit.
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
