// Reading of request lines whose byte lists are long.
//
// A byte list ("[0, 255, …]") can make up nearly all of a line: a mod archive of 200 MB arrives
// as some 700 MB of digits and commas. A general JSON parser spends most of its time on those
// and keeps 16 bytes per element; here each list of whole numbers from 0 to 255 is read by a
// tight loop and kept as a JSON binary value (see shell::holds_binary), and only the rest of the
// line goes through the JSON parser. Whether the line is valid JSON, and every value in it,
// stay as the parser alone would find them.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace tarnwick::bridge {

// The line parsed as JSON, or a discarded value when it is not valid JSON.
nlohmann::json parse_with_byte_lists(std::string_view line);

}  // namespace tarnwick::bridge
