// Strict reader of JSON text that drives the record readers directly, without building a tree.
// Its checking scans stay apart from base/json_scan.hpp, beside the fault texts they give.
//
// Members of a record object whose keys are not the record's are kept as text (see
// read_record), so that a record written back carries them unchanged.
//
// Reading stops at the first fault. A fault carries the byte offset where it is reported: syntax
// faults found by looking at the next byte count that byte as read; faults raised by a record
// reader (missing, duplicate field, wrong length) take the position that reading has reached once
// the record's closing bracket has been looked for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_value_text.hpp"

namespace tarnwick::json_text {

struct Failure {
  std::string reason;
  std::optional<std::size_t> at;  // byte offset; empty until the enclosing reader places it
};

template <class T>
using Result = std::expected<T, Failure>;
using Status = Result<void>;

// How a record is laid out: its texts in error reasons and its keys in field order.
struct RecordShape {
  std::string_view name_text;    // "struct AppState"
  std::string_view length_text;  // "struct AppState with 3 elements"
  std::span<const std::string_view> keys;
  std::optional<std::size_t> optional_field;  // a field that may be left out of the object form
};

inline constexpr std::size_t kMaxFields = 8;

inline constexpr std::string_view kEofValue = "EOF while parsing a value";

// Appends valid JSON text without the white space between its tokens.
void append_compact(std::string& out, std::string_view json);

// Appends members kept by read_record (compact, comma-separated `"key":value`) as further
// members of a pretty-printed object: each on a line of its own, after a comma, indented by two
// spaces per `level`, nested values laid out the same way ("[]" and "{}" when empty) down to 64
// levels; what is nested deeper stays as it is.
void append_pretty_members(std::string& out, std::string_view members, std::size_t level);

// A fault whose position is left to the reader of the enclosing record.
Failure unplaced(std::string reason);

// Reads values at a moving position of one text.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // A JSON string, escapes decoded.
  Status read_string(std::string& out);
  // null as none, else a JSON string.
  Status read_optional_string(std::optional<std::string>& out);
  // A JSON list; `read_element()` reads one element where it stands and returns Status.
  template <class ReadElement>
  Status read_list(ReadElement&& read_element);
  // A record in object or array form; `read_field(i)` reads the value of field i. Each member
  // of the object form whose key is not the record's is appended to `others` as its key's text,
  // a colon and its value's compact text, as read; members are separated by commas.
  template <class ReadField>
  Status read_record(const RecordShape& shape, std::string& others, ReadField&& read_field);
  // Only white space may follow.
  Status end();

  // The reason followed by " at line L column C".
  std::string message(const Failure& failure) const;

 private:
  std::optional<unsigned char> skip_whitespace();
  std::optional<unsigned char> peek() const;
  unsigned char peek_or_null() const;
  std::optional<unsigned char> next_char();
  unsigned char next_char_or_null();
  void eat() { ++pos_; }

  Failure error(std::string_view reason) const;
  Failure peek_error(std::string_view reason) const;
  Failure placed(Failure failure) const;

  Status parse_ident(std::string_view rest);
  Status parse_str(std::string& out);
  Status parse_escape(std::string& out);
  Status parse_unicode_escape(std::string& out);
  Result<std::uint16_t> decode_hex_escape();
  Status ignore_str();
  Status ignore_escape();
  Result<std::string> describe_number(bool positive);
  Status ignore_integer();
  Status ignore_decimal();
  Status ignore_exponent();
  Status ignore_value();
  Failure invalid_type_here(std::string_view expected);

  Status parse_object_colon();
  Result<bool> has_next_element(bool& first);
  Result<bool> next_key(bool& first, std::string& key, std::size_t& key_start);
  Status end_seq();
  Status end_map();

  template <class ReadField>
  Status visit_record_map(const RecordShape& shape, ReadField& read_field, std::string& others);
  template <class ReadField>
  Status visit_record_seq(const RecordShape& shape, ReadField& read_field);

  std::string_view text_;
  std::size_t pos_ = 0;
};

template <class ReadElement>
Status Reader::read_list(ReadElement&& read_element) {
  const auto peeked = skip_whitespace();
  if (!peeked) return std::unexpected(peek_error(kEofValue));
  if (*peeked != '[') return std::unexpected(invalid_type_here("a sequence"));
  eat();
  Status visited = [&]() -> Status {
    bool first = true;
    while (true) {
      auto more = has_next_element(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) return {};
      if (auto read = read_element(); !read) return read;
    }
  }();
  Status closed = end_seq();
  if (!visited) return std::unexpected(placed(std::move(visited.error())));
  if (!closed) return std::unexpected(placed(std::move(closed.error())));
  return {};
}

template <class ReadField>
Status Reader::read_record(const RecordShape& shape, std::string& others, ReadField&& read_field) {
  const auto peeked = skip_whitespace();
  if (!peeked) return std::unexpected(peek_error(kEofValue));
  Status visited;
  Status closed;
  if (*peeked == '[') {
    eat();
    visited = visit_record_seq(shape, read_field);
    closed = end_seq();
  } else if (*peeked == '{') {
    eat();
    visited = visit_record_map(shape, read_field, others);
    closed = end_map();
  } else {
    return std::unexpected(invalid_type_here(shape.name_text));
  }
  // The closing bracket is looked for even after a fault, so that a fault without a position
  // is placed behind it.
  if (!visited) return std::unexpected(placed(std::move(visited.error())));
  if (!closed) return std::unexpected(placed(std::move(closed.error())));
  return {};
}

template <class ReadField>
Status Reader::visit_record_map(const RecordShape& shape, ReadField& read_field,
                                std::string& others) {
  std::array<bool, kMaxFields> seen{};
  bool first = true;
  std::string key;
  std::size_t key_start = 0;
  while (true) {
    auto more = next_key(first, key, key_start);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    std::optional<std::size_t> field;
    for (std::size_t i = 0; i < shape.keys.size(); ++i) {
      if (shape.keys[i] == key) field = i;
    }
    if (field && seen[*field]) return std::unexpected(unplaced("duplicate field `" + key + "`"));
    const std::size_t key_end = pos_;
    if (auto colon = parse_object_colon(); !colon) return colon;
    if (field) {
      if (auto read = read_field(*field); !read) return read;
      seen[*field] = true;
    } else {
      const std::size_t value_start = pos_;
      if (auto skipped = ignore_value(); !skipped) return skipped;
      if (!others.empty()) others += ',';
      others.append(text_.substr(key_start, key_end - key_start));
      others += ':';
      append_compact(others, text_.substr(value_start, pos_ - value_start));
    }
  }
  for (std::size_t i = 0; i < shape.keys.size(); ++i) {
    if (!seen[i] && shape.optional_field != i) {
      return std::unexpected(unplaced("missing field `" + std::string(shape.keys[i]) + "`"));
    }
  }
  return {};
}

template <class ReadField>
Status Reader::visit_record_seq(const RecordShape& shape, ReadField& read_field) {
  bool first = true;
  for (std::size_t i = 0; i < shape.keys.size(); ++i) {
    auto more = has_next_element(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      return std::unexpected(unplaced("invalid length " + std::to_string(i) + ", expected " +
                                      std::string(shape.length_text)));
    }
    if (auto read = read_field(i); !read) return read;
  }
  return {};
}

}  // namespace tarnwick::json_text
