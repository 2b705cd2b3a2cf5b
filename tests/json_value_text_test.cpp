/*
 * Checks how a JSON value is described in text: a kind word, then the value in backticks, or for
 * strings quoted with escapes, while arrays and objects are only named. append_json_string adds a
 * quoted string to text already there.
 */
#include "base/json_value_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarnwick {
namespace {

using nlohmann::json;

TEST(JsonValueText, DescribesValues) {
  // Floats always show a point or an exponent: 100.0 keeps its .0, and 0.00001 stays plain while
  // 0.000001 becomes 1e-6.
  const std::vector<std::pair<json, std::string>> cases = {
      {nullptr, "null"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {json::parse("5"), "integer `5`"},
      {json::parse("-3"), "integer `-3`"},
      {json::parse("18446744073709551615"), "integer `18446744073709551615`"},
      {1.5, "floating point `1.5`"},
      {100.0, "floating point `100.0`"},
      {-0.0, "floating point `-0.0`"},
      {1e16, "floating point `1e16`"},
      {1234567890123456.0, "floating point `1234567890123456.0`"},
      {0.0001, "floating point `0.0001`"},
      {0.00001, "floating point `0.00001`"},
      {0.000001, "floating point `1e-6`"},
      {1.2345e-200, "floating point `1.2345e-200`"},
      {"abc", R"(string "abc")"},
      {"a\"b\\c\td\x7f", R"(string "a\"b\\c\td\u{7f}")"},
      {json::array(), "sequence"},
      {json::object(), "map"},
  };
  for (const auto& [value, description] : cases) {
    EXPECT_EQ(describe_json_value(value), description) << value.dump();
  }
}

TEST(JsonValueText, StringEscapes) {
  // Only quote, backslash and control bytes below 0x20 are escaped; DEL and bytes of 0x80 and
  // above pass unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"plain / text", R"("plain / text")"},
      {"\"\\", R"("\"\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f\xc3\xa9\xf0\x9f\x98\x80", "\"\x7f\xc3\xa9\xf0\x9f\x98\x80\""},
  };
  for (const auto& [text, written] : cases) {
    std::string out = "prefix:";
    append_json_string(out, text);
    EXPECT_EQ(out, "prefix:" + written);
  }
}

}  // namespace
}  // namespace tarnwick
