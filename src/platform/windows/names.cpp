#include <algorithm>
#include <array>

#include "platform/platform.hpp"

namespace tarnwick::platform {
namespace {

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

// Whether Windows takes the name for a device: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to
// LPT9 in any case, also with an extension ("nul.txt") and with spaces before it ("CON .txt").
// Windows counts the superscript digits ¹, ² and ³ as digits of COM and LPT too.
bool is_device_name(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (base.ends_with(' ')) base.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (equals_ignoring_ascii_case(base, device)) return true;
  }
  for (std::string_view port : {"COM", "LPT"}) {
    if (base.size() < 4 || !equals_ignoring_ascii_case(base.substr(0, 3), port)) continue;
    const std::string_view number = base.substr(3);
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
    for (std::string_view superscript : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
      if (number == superscript) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string_view> unusable_entry_name(std::string_view name) {
  constexpr std::string_view kReserved = "<>:\"|?*";
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return "the name holds a control character";
    // ":" would also name an alternate data stream of a file.
    if (kReserved.find(c) != std::string_view::npos) {
      return "the name holds one of < > : \" | ? *, which Windows does not allow";
    }
  }
  // Windows drops a trailing dot or space: the entry would get another name than asked for.
  if (name.ends_with('.') || name.ends_with(' ')) return "the name ends in a dot or a space";
  if (is_device_name(name)) return "Windows reserves the name for a device";
  return std::nullopt;
}

}  // namespace tarnwick::platform
