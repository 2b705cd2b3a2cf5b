// The texts of JSON values that every reader and writer of the program shares: how a value is
// named in "invalid type" reasons, and a text written as a JSON string. Depends on nothing but
// the UTF-8 helpers and the JSON library, so that the shell and the commands can both use it.
#pragma once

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

// `value` as the shortest text that reads back to it, laid out with ".0" for whole numbers and
// an exponent only for very large or small magnitudes: 1.5, 100.0, 1e20, 1.5e-7.
std::string describe_float(double value);

// `text` quoted, with quotation marks, backslashes and control characters escaped: "a\"b\n\u{1}".
std::string debug_quoted(std::string_view text);

}  // namespace json_text
}  // namespace tarnwick
