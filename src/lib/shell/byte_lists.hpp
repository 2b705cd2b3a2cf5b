// Reading of requests whose byte lists are long.
// Apart from base/json_scan.hpp: it keeps its place across pieces of a stream; strings use it.
//
// A byte list ("[0, 255, …]") can make up nearly all of a line: a mod archive of 200 MB arrives
// as some 700 MB of digits and commas. A general JSON parser spends most of its time on those
// and keeps 16 bytes per element, and even holding the line costs as much memory again. Here
// each list of whole numbers from 0 to 255 is taken out of the line while the line streams in
// and kept as a JSON binary value (see holds_binary); only the rest of the line goes
// through the JSON parser. Whether a line is valid JSON, and every value in it, stay as the
// parser alone would find them.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/request.hpp"

namespace tarnwick::shell {

// One line: its text with each byte list replaced by null, and for each list the place of its
// null among all the nulls of that text (outside strings, JSON text has 'n' only in null).
struct ScannedLine {
  std::string rest;
  std::vector<std::pair<std::size_t, Bytes>> lists;
};

// Splits a stream into lines at '\n' (as std::getline does), taking byte lists out.
class LineScanner {
 public:
  // `input` hands over what has arrived when asked (as the buffer of std::cin does once it is
  // no longer synchronized with C's standard input).
  explicit LineScanner(std::streambuf& input) : input_(&input), buffer_(1 << 20) {}
  // All of `text` as one line, read in place: a line break in it is white space.
  static ScannedLine scan_text(std::string_view text);
  // The next line, or none at the end of the input.
  std::optional<ScannedLine> next();
  // After `next` threw (out of memory): lets go of the line read so far and skips the input up
  // to and including its '\n', so that `next` gives the line after it. Allocates nothing.
  void skip_rest_of_line() noexcept;

 private:
  explicit LineScanner(std::string_view text) : data_(text.data()), end_(text.size()) {}
  // Refills the buffer once it is used up; false at the end of the input.
  bool fill();
  enum class State { text, string, escape, list_start, list_number, list_after_number, list_comma };
  // Ends a byte list that turned out to be something else: its text goes to `rest` as read.
  void give_up_list();
  // Reads list elements of the plain form from buffer_[pos]; gives where it stopped.
  std::size_t take_plain_run(std::size_t pos);
  // Takes one character outside a byte list.
  void take(char c);

  std::streambuf* input_ = nullptr;  // none when scanning one text in place
  std::vector<char> buffer_;
  const char* data_ = nullptr;  // what is being read: the buffer, or the text
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  State state_ = State::text;
  ScannedLine line_;
  std::size_t nulls_ = 0;
  Bytes bytes_;
  unsigned number_ = 0;
  int digits_ = 0;
};

// The line parsed as JSON with its byte lists put back as binary values, or a discarded value
// when it is not valid JSON.
nlohmann::json parse_scanned(ScannedLine line);

// The bytes of `list`, a JSON list of whole numbers from 0 to 255 in its plain form, or the
// first element that is not such a number. The callers say what is wrong in their own words.
std::expected<Bytes, const nlohmann::json*> byte_list(const nlohmann::json& list);

}  // namespace tarnwick::shell
