// The texts of JSON values that every reader and writer of the program shares: how a value is
// named in "invalid type" reasons, and a text written as a JSON string. Depends on nothing but
// the UTF-8 helpers and the JSON library, so that the shell and the commands can both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tarnwick {

// A parsed value as "invalid type" reasons name it: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map", "byte array".
std::string describe_json_value(const nlohmann::json& value);

// "invalid type: <found>, expected <expected>", `found` describing the value as above.
std::string invalid_type(std::string_view found, std::string_view expected);

// "invalid value: <found>, expected <expected>": a value of the right kind outside the range
// wanted.
std::string invalid_value(std::string_view found, std::string_view expected);

// Appends `text` as a JSON string: \" \\ \b \t \n \f \r, other controls as \u00xx, every other
// byte unchanged.
void append_json_string(std::string& out, std::string_view text);

namespace json_text {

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

// `value` as the shortest text that reads back to it, laid out with ".0" for whole numbers and
// an exponent only for very large or small magnitudes: 1.5, 100.0, 1e20, 1.5e-7.
std::string describe_float(double value);

// `text` quoted, with quotation marks, backslashes and control characters escaped: "a\"b\n\u{1}".
std::string debug_quoted(std::string_view text);

}  // namespace json_text
}  // namespace tarnwick
