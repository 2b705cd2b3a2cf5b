#include "shell/byte_lists.hpp"

#include <algorithm>
#include <cstring>

#include "base/json_scan.hpp"

namespace tarnwick::shell {
namespace {

using nlohmann::json;

// A line break ends a line before it is looked at, so it is white space only in a whole text.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void LineScanner::take(char c) {
  line_.rest += c;
  switch (state_) {
    case State::string:
      if (c == '\\') state_ = State::escape;
      if (c == '"') state_ = State::text;
      return;
    case State::escape:
      state_ = State::string;
      return;
    default:
      break;
  }
  if (c == '"') {
    state_ = State::string;
  } else if (c == 'n') {
    ++nulls_;
  } else if (c == '[') {
    // Perhaps a byte list: it stays out of `rest` until it is known to be one or not.
    line_.rest.pop_back();
    state_ = State::list_start;
    bytes_.clear();
  }
}

void LineScanner::give_up_list() {
  // The same values in the same order; white space inside the list does not matter to JSON.
  std::string& rest = line_.rest;
  rest += '[';
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    if (i > 0) rest += ',';
    rest += std::to_string(bytes_[i]);
  }
  if (state_ == State::list_comma) rest += ',';
  if (state_ == State::list_number) {
    if (!bytes_.empty()) rest += ',';
    rest += std::to_string(number_);
  }
  bytes_.clear();
  state_ = State::text;
}

std::size_t LineScanner::take_plain_run(std::size_t pos) {
  // The common form "12,255,0," read without going through the states; a number that is not
  // followed by a comma within the buffer is left to them.
  const char* p = data_ + pos;
  const char* const end = data_ + end_;
  while (end - p >= 4) {
    const unsigned d0 = static_cast<unsigned char>(p[0]) - '0';
    const unsigned d1 = static_cast<unsigned char>(p[1]) - '0';
    const unsigned d2 = static_cast<unsigned char>(p[2]) - '0';
    unsigned value;
    const char* after;
    if (d0 > 9) break;
    if (d1 > 9) {
      value = d0;
      after = p + 1;
    } else if (d0 == 0) {
      break;
    } else if (d2 > 9) {
      value = d0 * 10 + d1;
      after = p + 2;
    } else {
      value = d0 * 100 + d1 * 10 + d2;
      after = p + 3;
      if (value > 255) break;
    }
    if (*after != ',') break;
    bytes_.push_back(static_cast<std::uint8_t>(value));
    p = after + 1;
  }
  return static_cast<std::size_t>(p - data_);
}

bool LineScanner::fill() {
  // Waits for one character, then takes whatever else has arrived.
  if (!input_) return false;
  pos_ = 0;
  end_ = 0;
  if (input_->sgetc() == std::streambuf::traits_type::eof()) return false;
  const std::streamsize ready = std::max<std::streamsize>(input_->in_avail(), 1);
  end_ = static_cast<std::size_t>(
      input_->sgetn(buffer_.data(), std::min<std::streamsize>(ready, std::ssize(buffer_))));
  data_ = buffer_.data();
  return true;
}

std::optional<ScannedLine> LineScanner::next() {
  bool any = false;
  for (;;) {
    if (pos_ == end_ && !fill()) break;
    any = true;
    const char c = data_[pos_];
    if (c == '\n' && input_) {
      ++pos_;
      break;
    }
    switch (state_) {
      case State::list_start:
      case State::list_comma:
        if (is_digit(c)) {
          if (const std::size_t after = take_plain_run(pos_); after != pos_) {
            pos_ = after;
            state_ = State::list_comma;
            continue;
          }
          number_ = static_cast<unsigned>(c - '0');
          state_ = State::list_number;
          digits_ = 1;
          ++pos_;
        } else if (is_space(c)) {
          ++pos_;
        } else {
          give_up_list();  // "[]", "[x", "[1,]" and the like
        }
        continue;
      case State::list_number:
        // JSON numbers have no leading zero, and a byte has at most three digits.
        if (is_digit(c) && number_ != 0 && digits_ < 3 && number_ * 10 + (c - '0') <= 255) {
          number_ = number_ * 10 + static_cast<unsigned>(c - '0');
          ++digits_;
          ++pos_;
          continue;
        }
        if (c != ',' && c != ']' && !is_space(c)) {
          give_up_list();
          continue;
        }
        bytes_.push_back(static_cast<std::uint8_t>(number_));
        state_ = State::list_after_number;
        continue;
      case State::list_after_number:
        ++pos_;
        if (c == ',') {
          state_ = State::list_comma;
        } else if (c == ']') {
          line_.rest += "null";
          line_.lists.emplace_back(nulls_++, std::move(bytes_));
          bytes_ = {};
          state_ = State::text;
        } else if (!is_space(c)) {
          --pos_;
          give_up_list();
        }
        continue;
      case State::string:
        // A run of plain string text goes to `rest` at once; what ends it (a quotation mark,
        // a backslash, a control character) is taken as one character below.
        if (const std::size_t run = json_scan::plain_run_end({data_, end_}, pos_); run != pos_) {
          line_.rest.append(data_ + pos_, run - pos_);
          pos_ = run;
          continue;
        }
        take(c);
        ++pos_;
        continue;
      default:
        take(c);
        ++pos_;
    }
  }
  if (state_ != State::text && state_ != State::string && state_ != State::escape) give_up_list();
  state_ = State::text;
  nulls_ = 0;
  if (!any) return std::nullopt;
  return std::exchange(line_, ScannedLine{});
}

void LineScanner::skip_rest_of_line() noexcept {
  line_ = ScannedLine{};
  bytes_ = shell::Bytes{};
  state_ = State::text;
  nulls_ = 0;
  for (;;) {
    if (pos_ == end_ && !fill()) return;
    const char* start = data_ + pos_;
    const void* newline = std::memchr(start, '\n', end_ - pos_);
    if (newline) {
      pos_ += static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
      return;
    }
    pos_ = end_;
  }
}

ScannedLine LineScanner::scan_text(std::string_view text) {
  LineScanner scanner(text);
  return scanner.next().value_or(ScannedLine{});
}

json parse_scanned(ScannedLine line) {
  if (line.lists.empty()) return json::parse(line.rest, nullptr, /*allow_exceptions=*/false);
  std::size_t seen = 0;
  std::size_t next = 0;
  json::parser_callback_t put_back = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::value && parsed.is_null()) {
      if (next < line.lists.size() && line.lists[next].first == seen) {
        parsed = json::binary(std::move(line.lists[next++].second));
      }
      ++seen;
    }
    return true;
  };
  return json::parse(line.rest, put_back, /*allow_exceptions=*/false);
}

std::expected<Bytes, const nlohmann::json*> byte_list(const nlohmann::json& list) {
  Bytes bytes;
  bytes.reserve(list.size());
  for (const nlohmann::json& element : list) {
    if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) {
      return std::unexpected(&element);
    }
    bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
  }
  return bytes;
}

}  // namespace tarnwick::shell
