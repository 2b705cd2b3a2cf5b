#include "byte_lists.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "shell/request.hpp"

namespace tarnwick::bridge {
namespace {

using nlohmann::json;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a non-empty list of whole numbers 0 to 255 in JSON syntax at text[at] == '['; gives
// the position after its ']', or none for anything else (which the JSON parser then reads).
std::optional<std::size_t> read_byte_list(std::string_view text, std::size_t at,
                                          shell::Bytes& bytes) {
  const std::size_t n = text.size();
  std::size_t i = at + 1;
  auto skip_space = [&] {
    while (i < n && is_space(text[i])) ++i;
  };
  bytes.clear();
  skip_space();
  for (;;) {
    if (i >= n || !is_digit(text[i])) return std::nullopt;
    unsigned value = static_cast<unsigned>(text[i++] - '0');
    // JSON numbers have no leading zero; four digits are past 255 anyway.
    if (value != 0) {
      for (int k = 0; k < 2 && i < n && is_digit(text[i]); ++k) {
        value = value * 10 + static_cast<unsigned>(text[i++] - '0');
      }
    }
    if (value > 255 ||
        (i < n && (is_digit(text[i]) || text[i] == '.' || text[i] == 'e' || text[i] == 'E'))) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(value));
    skip_space();
    if (i >= n) return std::nullopt;
    if (text[i] == ']') return i + 1;
    if (text[i] != ',') return std::nullopt;
    ++i;
    skip_space();
  }
}

}  // namespace

json parse_with_byte_lists(std::string_view line) {
  // The line with each byte list replaced by null, and for each list the place of its null
  // among all the nulls of that text (outside strings a JSON text has 'n' only in null).
  std::string rest;
  std::vector<std::pair<std::size_t, shell::Bytes>> lists;
  std::size_t nulls = 0;
  std::size_t copied = 0;
  bool in_string = false;
  shell::Bytes bytes;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == 'n') {
      ++nulls;
    } else if (c == '[') {
      if (auto end = read_byte_list(line, i, bytes)) {
        rest.append(line.substr(copied, i - copied)).append("null");
        lists.emplace_back(nulls++, std::move(bytes));
        bytes = {};
        copied = *end;
        i = *end - 1;
      }
    }
  }
  if (lists.empty()) return json::parse(line, nullptr, /*allow_exceptions=*/false);
  rest.append(line.substr(copied));

  std::size_t seen = 0;
  std::size_t next = 0;
  json::parser_callback_t put_back = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::value && parsed.is_null()) {
      if (next < lists.size() && lists[next].first == seen) {
        parsed = json::binary(std::move(lists[next++].second));
      }
      ++seen;
    }
    return true;
  };
  return json::parse(rest, put_back, /*allow_exceptions=*/false);
}

}  // namespace tarnwick::bridge
