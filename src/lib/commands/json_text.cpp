/*
 * Carries out the Reader's byte-level work: strings, escapes, numbers, skipping a value of any
 * depth, and the single steps (key, colon, comma, closing bracket) that read_list and read_record
 * put together. Every step moves one shared position, pos_, forward, and each fault takes its
 * offset from that position: error() places it at pos_, peek_error() one byte further, and
 * placed() fills an offset in later for faults made by unplaced(). Members that read_record skips
 * are stored through append_compact, and append_pretty_members lays them out again when a record
 * is written. message() turns a fault's offset into a line and column.
 */
#include "commands/json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "base/json_scan.hpp"
#include "base/utf8.hpp"

namespace tarnwick::json_text {
namespace {

// Fault reasons; message() appends " at line L column C" to each.
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// -1 marks a byte that is no hex digit; decode_hex_escape tests for the negative value.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a float literal whose conversion left the range of double lies above it (rather
// than below): the sign of its decimal order of magnitude decides, since only magnitudes far
// from 1 leave the range.
bool overflows(std::string_view literal) {
  // Only the order of magnitude matters. "1e400": integer digits "1" give order 1, plus exponent
  // 400, so 401 > 0 and it overflows. "0.0001e-400": no nonzero integer digit, three leading
  // fraction zeros give order -3, and -403 means underflow.
  if (!literal.empty() && literal.front() == '-') literal.remove_prefix(1);
  const std::size_t int_end = std::min(literal.find_first_of(".eE"), literal.size());
  const std::string_view int_part = literal.substr(0, int_end);
  std::string_view frac_part;
  std::size_t exp_start = literal.find_first_of("eE");
  if (int_end < literal.size() && literal[int_end] == '.') {
    const std::size_t frac_end = std::min(exp_start, literal.size());
    frac_part = literal.substr(int_end + 1, frac_end - int_end - 1);
  }
  std::int64_t exponent = 0;
  if (exp_start != std::string_view::npos) {
    std::string_view digits = literal.substr(exp_start + 1);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    for (char c : digits) {
      // The exponent is capped at one billion, so a very long run of exponent digits cannot
      // overflow int64.
      exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  std::int64_t order;
  // Order is the count of integer digits after any leading zeros, e.g. "00123" gives 3.
  if (const auto first = int_part.find_first_not_of('0'); first != std::string_view::npos) {
    order = static_cast<std::int64_t>(int_part.size() - first);
  } else {
    const auto lead = frac_part.find_first_not_of('0');
    // With no nonzero integer digit, order is minus the count of leading zeros in the fraction.
    // "0.5" gives 0.
    order = -static_cast<std::int64_t>(lead == std::string_view::npos ? 0 : lead);
  }
  return order + exponent > 0;
}

}  // namespace

// The offset stays empty; placed() in read_list or read_record fills it after the closing bracket
// has been looked for.
Failure unplaced(std::string reason) { return Failure{std::move(reason), std::nullopt}; }

namespace {

// The index just behind the string token that opens at `open` (a quotation mark) of valid JSON.
std::size_t string_token_end(std::string_view json, std::size_t open) {
  // The result is clamped to the text's size so that the substr lengths computed from it stay in
  // range.
  return std::min(json_scan::string_end(json, open), json.size());
}

// JSON's four white-space bytes only.
bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The index just behind the container that opens at `open` of valid compact JSON.
std::size_t container_end(std::string_view json, std::size_t open) {
  return std::min(json_scan::value_end(json, open), json.size());
}

// Containers nested deeper than this inside a kept member stay on one line: indenting each
// level would make the text grow with the square of the depth.
constexpr std::size_t kMaxPrettyDepth = 64;

// Two spaces per level: level 2 appends a line break and four spaces.
void new_line(std::string& out, std::size_t level) {
  out += '\n';
  out.append(2 * level, ' ');
}

}  // namespace

// String tokens are copied whole so white space inside them survives. Outside strings it is
// dropped: `{ "a b" : 1 }` becomes `{"a b":1}`.
void append_compact(std::string& out, std::string_view json) {
  for (std::size_t i = 0; i < json.size();) {
    const char c = json[i];
    if (c == '"') {
      const std::size_t end = string_token_end(json, i);
      out.append(json.substr(i, end - i));
      i = end;
    } else {
      if (!is_whitespace(c)) out += c;
      ++i;
    }
  }
}

// Nothing at all is written for no members, not even the comma.
void append_pretty_members(std::string& out, std::string_view members, std::size_t level) {
  if (members.empty()) return;
  // base is the starting level, so the depth limit counts only the nesting inside the members
  // themselves.
  const std::size_t base = level;
  // The comma separates the kept members from the record's own fields already written.
  out += ',';
  new_line(out, level);
  for (std::size_t i = 0; i < members.size();) {
    const char c = members[i];
    switch (c) {
      case '"': {
        const std::size_t end = string_token_end(members, i);
        out.append(members.substr(i, end - i));
        i = end;
        continue;
      }
      case '{':
      case '[':
        // Past the limit the whole container is copied as it stands. Its closer is copied with it,
        // so level never goes out of step.
        if (level - base >= kMaxPrettyDepth) {
          const std::size_t end = container_end(members, i);
          out.append(members.substr(i, end - i));
          i = end;
          continue;
        }
        out += c;
        // An empty container is written as "[]" or "{}" by taking its closer at once. Otherwise
        // the contents start on a new, deeper line.
        if (i + 1 < members.size() && members[i + 1] == (c == '{' ? '}' : ']')) {
          out += members[++i];
        } else {
          new_line(out, ++level);
        }
        break;
      case '}':
      case ']':
        // Level drops before the line break, so the closer lines up with the line that opened it.
        // For example, `"x":[1]` at level 1 ends with "]" indented by two spaces.
        new_line(out, --level);
        out += c;
        break;
      case ',':
        out += ',';
        new_line(out, level);
        break;
      case ':':
        out += ": ";
        break;
      default:
        out += c;
    }
    ++i;
  }
}

// --- Position and faults ---------------------------------------------------------------------

std::string Reader::message(const Failure& failure) const {
  const std::size_t at = std::min(failure.at.value_or(pos_), text_.size());
  const std::string_view before = text_.substr(0, at);
  const std::size_t newline = before.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  return failure.reason + " at line " + std::to_string(line) + " column " +
         std::to_string(at - line_start);
}

// Places the fault at the current position, behind whatever byte was just read.
Failure Reader::error(std::string_view reason) const { return Failure{std::string(reason), pos_}; }

// Counts the peeked byte as read. At the end of the text it is clamped to the size.
Failure Reader::peek_error(std::string_view reason) const {
  return Failure{std::string(reason), std::min(pos_ + 1, text_.size())};
}

// A position already set is kept; only unplaced faults take the current one.
Failure Reader::placed(Failure failure) const {
  if (!failure.at) failure.at = pos_;
  return failure;
}

// --- Bytes -----------------------------------------------------------------------------------

std::optional<unsigned char> Reader::peek() const {
  // Empty at the end of the text.
  if (pos_ >= text_.size()) return std::nullopt;
  return static_cast<unsigned char>(text_[pos_]);
}

// 0 stands for the end. No caller tests for 0, so the end fails every check it is used in.
unsigned char Reader::peek_or_null() const { return peek().value_or(0); }

std::optional<unsigned char> Reader::next_char() {
  const auto c = peek();
  if (c) eat();
  return c;
}

unsigned char Reader::next_char_or_null() { return next_char().value_or(0); }

// Returns the byte reached, so callers can branch on it without another peek.
std::optional<unsigned char> Reader::skip_whitespace() {
  pos_ = json_scan::whitespace_end(text_, pos_);
  return peek();
}

// The caller has already eaten the first letter. "nul" at the end gives an EOF fault; "nulx" gives
// expected ident, placed behind the x.
Status Reader::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    const auto c = next_char();
    if (!c) return std::unexpected(error(kEofValue));
    if (*c != static_cast<unsigned char>(expected)) return std::unexpected(error(kExpectedIdent));
  }
  return {};
}

// --- Strings ---------------------------------------------------------------------------------

Status Reader::parse_str(std::string& out) {
  // The opening quote has been read. Runs without quote or backslash are appended whole, and
  // escapes are decoded in between.
  out.clear();
  std::size_t start = pos_;
  while (true) {
    // The run stops at a quote, at a backslash, at some other byte treated below as a control
    // character, or at the end.
    pos_ = json_scan::plain_run_end(text_, pos_);
    if (pos_ == text_.size()) return std::unexpected(error(kEofString));
    const char c = text_[pos_];
    out.append(text_.substr(start, pos_ - start));
    // pos_ passes the stopping byte before it is checked, so a control-character fault is placed
    // behind that byte.
    ++pos_;
    if (c == '"') {
      // UTF-8 is checked once, over the whole decoded text, when the closing quote is reached.
      if (!tarnwick::is_valid_utf8(out)) return std::unexpected(error(kInvalidCodePoint));
      return {};
    }
    if (c != '\\') return std::unexpected(error(kControlCharacter));
    if (auto escaped = parse_escape(out); !escaped) return escaped;
    start = pos_;
  }
}

// The backslash has been read. Each recognised letter adds exactly one byte, except u.
Status Reader::parse_escape(std::string& out) {
  const auto c = next_char();
  if (!c) return std::unexpected(error(kEofString));
  switch (*c) {
    case '"':
      out += '"';
      break;
    case '\\':
      out += '\\';
      break;
    case '/':
      out += '/';
      break;
    case 'b':
      out += '\b';
      break;
    case 'f':
      out += '\f';
      break;
    case 'n':
      out += '\n';
      break;
    case 'r':
      out += '\r';
      break;
    case 't':
      out += '\t';
      break;
    case 'u':
      return parse_unicode_escape(out);
    default:
      return std::unexpected(error(kInvalidEscape));
  }
  return {};
}

// After "\u": a code point of the basic plane, or a surrogate pair written as two escapes.
Status Reader::parse_unicode_escape(std::string& out) {
  const auto first = decode_hex_escape();
  if (!first) return std::unexpected(std::move(first.error()));
  const std::uint16_t high = *first;
  // A low surrogate with no high one before it is refused.
  if (high >= 0xDC00 && high <= 0xDFFF) return std::unexpected(error(kLoneSurrogate));
  if (high < 0xD800 || high > 0xDBFF) {
    append_utf8(out, high);
    return {};
  }
  // Each byte is eaten before the comparison, so a mismatch is placed behind the wrong byte.
  for (const unsigned char expected : {'\\', 'u'}) {
    const auto c = peek();
    if (!c) return std::unexpected(error(kEofString));
    eat();
    if (*c != expected) return std::unexpected(error(kUnexpectedEndOfHexEscape));
  }
  const auto second = decode_hex_escape();
  if (!second) return std::unexpected(std::move(second.error()));
  const std::uint16_t low = *second;
  if (low < 0xDC00 || low > 0xDFFF) return std::unexpected(error(kLoneSurrogate));
  append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(high - 0xD800) << 10) |
                              static_cast<std::uint32_t>(low - 0xDC00)));
  return {};
}

Result<std::uint16_t> Reader::decode_hex_escape() {
  // With fewer than four bytes left, reading jumps to the end and reports EOF there.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return std::unexpected(error(kEofString));
  }
  int value = 0;
  bool valid = true;
  // All four bytes are read before the check, so an invalid escape such as "12g4" is placed after
  // the fourth. max(digit, 0) keeps the sum well-defined meanwhile.
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(static_cast<unsigned char>(text_[pos_++]));
    valid = valid && digit >= 0;
    value = value * 16 + std::max(digit, 0);
  }
  if (!valid) return std::unexpected(error(kInvalidEscape));
  return static_cast<std::uint16_t>(value);
}

// Skips a string whose opening quote is read, checking its escapes but not its code points.
Status Reader::ignore_str() {
  while (true) {
    pos_ = json_scan::plain_run_end(text_, pos_);
    if (pos_ == text_.size()) return std::unexpected(error(kEofString));
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c != '\\') return std::unexpected(error(kControlCharacter));
    // Steps over the backslash that plain_run_end stopped at.
    ++pos_;
    if (auto escaped = ignore_escape(); !escaped) return escaped;
  }
}

// Accepts the same letters as parse_escape. For u it needs four hex digits but does not pair
// surrogates.
Status Reader::ignore_escape() {
  const auto c = next_char();
  if (!c) return std::unexpected(error(kEofString));
  switch (*c) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return {};
    case 'u': {
      auto hex = decode_hex_escape();
      if (!hex) return std::unexpected(std::move(hex.error()));
      return {};
    }
    default:
      return std::unexpected(error(kInvalidEscape));
  }
}

// --- Numbers ---------------------------------------------------------------------------------

// Reads a number (its minus sign already read when negative) and describes it as found.
// Whole numbers that fit 64 bits are integers; every other number is a double.
Result<std::string> Reader::describe_number(bool positive) {
  // When negative, start moves back one byte so that the literal includes the minus sign already
  // eaten.
  const std::size_t start = positive ? pos_ : pos_ - 1;
  const auto lead = next_char();
  if (!lead) return std::unexpected(error(kEofValue));
  if (*lead == '0') {
    // A leading zero followed by another digit, as in "01", is refused.
    if (is_digit(peek_or_null())) return std::unexpected(peek_error(kInvalidNumber));
  } else if (*lead >= '1' && *lead <= '9') {
    pos_ = json_scan::digits_end(text_, pos_);
  } else {
    return std::unexpected(error(kInvalidNumber));
  }
  bool whole = true;
  if (peek_or_null() == '.') {
    whole = false;
    eat();
    const std::size_t digits = pos_;
    pos_ = json_scan::digits_end(text_, pos_);
    // A dot with no digit after it gives an EOF fault at the end of the text, else an
    // invalid-number fault.
    if (pos_ == digits) return std::unexpected(peek_error(peek() ? kInvalidNumber : kEofValue));
  }
  if (const unsigned char e = peek_or_null(); e == 'e' || e == 'E') {
    whole = false;
    eat();
    if (const unsigned char sign = peek_or_null(); sign == '+' || sign == '-') eat();
    const auto digit = next_char();
    if (!digit) return std::unexpected(error(kEofValue));
    if (!is_digit(*digit)) return std::unexpected(error(kInvalidNumber));
    pos_ = json_scan::digits_end(text_, pos_);
  }
  const std::string_view literal = text_.substr(start, pos_ - start);
  // The uint64 conversion fails on overflow, so "18446744073709551616" becomes a double.
  // "-9223372036854775808" stays an integer; one more in magnitude, or "-0", becomes a double.
  if (whole) {
    const std::string_view digits = positive ? literal : literal.substr(1);
    std::uint64_t magnitude = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (parsed.ec == std::errc{}) {
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;  // of INT64_MIN
      if (positive || (magnitude != 0 && magnitude <= kMinMagnitude)) {
        return "integer `" + std::string(literal) + "`";
      }
      // -0 and negatives below the 64-bit range are doubles; fall through.
    }
  }
  double value = 0;
  const auto parsed = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  // Out of range is a fault only when the value is too large. "1e-400" underflows and is described
  // as a zero with the literal's sign.
  if (parsed.ec == std::errc::result_out_of_range) {
    if (overflows(literal)) return std::unexpected(error(kNumberOutOfRange));
    value = positive ? 0.0 : -0.0;
  }
  return "floating point `" + describe_float(value) + "`";
}

// Despite its name this skips any number; the decimal and exponent helpers follow. At the end of
// the text the null byte makes this an invalid-number fault.
Status Reader::ignore_integer() {
  const unsigned char lead = next_char_or_null();
  if (lead == '0') {
    if (is_digit(peek_or_null())) return std::unexpected(peek_error(kInvalidNumber));
  } else if (lead >= '1' && lead <= '9') {
    pos_ = json_scan::digits_end(text_, pos_);
  } else {
    return std::unexpected(error(kInvalidNumber));
  }
  const unsigned char next = peek_or_null();
  if (next == '.') return ignore_decimal();
  if (next == 'e' || next == 'E') return ignore_exponent();
  return {};
}

// Eats the dot, then needs at least one digit.
Status Reader::ignore_decimal() {
  eat();
  const std::size_t digits = pos_;
  pos_ = json_scan::digits_end(text_, pos_);
  if (pos_ == digits) return std::unexpected(peek_error(kInvalidNumber));
  const unsigned char next = peek_or_null();
  if (next == 'e' || next == 'E') return ignore_exponent();
  return {};
}

// Eats the e or E and an optional sign, then needs at least one digit.
Status Reader::ignore_exponent() {
  eat();
  if (const unsigned char sign = peek_or_null(); sign == '+' || sign == '-') eat();
  if (!is_digit(next_char_or_null())) return std::unexpected(error(kInvalidNumber));
  pos_ = json_scan::digits_end(text_, pos_);
  return {};
}

// --- Values ----------------------------------------------------------------------------------

// Skips one whole value of any depth. The open containers are kept on an explicit stack (one
// byte each), so nesting costs heap memory and never call depth.
Status Reader::ignore_value() {
  // enclosing is the container whose next element or member value is about to be read; outer holds
  // those around it. For `[1,[]]`: the outer list opens, 1 is read and the comma taken, then the
  // inner list opens and closes at once, and the last closer ends the value.
  std::vector<unsigned char> outer;  // containers around the current one
  std::optional<unsigned char> enclosing;
  while (true) {
    const auto peeked = skip_whitespace();
    if (!peeked) return std::unexpected(peek_error(kEofValue));
    std::optional<unsigned char> opened;
    Status scalar;
    switch (*peeked) {
      case 'n':
        eat(), scalar = parse_ident("ull");
        break;
      case 't':
        eat(), scalar = parse_ident("rue");
        break;
      case 'f':
        eat(), scalar = parse_ident("alse");
        break;
      case '-':
        eat(), scalar = ignore_integer();
        break;
      case '"':
        eat(), scalar = ignore_str();
        break;
      case '[':
      case '{':
        // The current container moves onto the stack before a nested one opens.
        if (enclosing) outer.push_back(*enclosing);
        enclosing.reset();
        eat();
        opened = *peeked;
        break;
      default:
        if (!is_digit(*peeked)) return std::unexpected(peek_error(kExpectedValue));
        scalar = ignore_integer();
    }
    if (!scalar) return scalar;

    // Right after an opening bracket a comma is not allowed, only an immediate closer.
    bool accept_comma = true;
    unsigned char frame;
    if (opened) {
      accept_comma = false;
      frame = *opened;
    } else if (enclosing) {
      frame = *enclosing;
      enclosing.reset();
    } else if (!outer.empty()) {
      frame = outer.back();
      outer.pop_back();
    } else {
      return {};
    }

    // Close every container that ends here, up to the next comma.
    while (true) {
      const auto c = skip_whitespace();
      if (!c) return std::unexpected(peek_error(frame == '[' ? kEofList : kEofObject));
      if (*c == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (*c == ']' && frame == '[') || (*c == '}' && frame == '{');
      if (!closes) {
        if (accept_comma) {
          return std::unexpected(
              peek_error(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd));
        }
        // A container just opened and not empty: its first element, or for an object its first
        // key, is read next.
        break;
      }
      eat();
      // The outermost container has closed, so the whole value is done.
      if (outer.empty()) return {};
      frame = outer.back();
      outer.pop_back();
      accept_comma = true;
    }

    // In an object, the next member's key and colon come before its value.
    if (frame == '{') {
      auto c = skip_whitespace();
      if (!c) return std::unexpected(peek_error(kEofObject));
      if (*c != '"') return std::unexpected(peek_error(kKeyMustBeString));
      eat();
      if (auto key = ignore_str(); !key) return key;
      c = skip_whitespace();
      if (!c) return std::unexpected(peek_error(kEofObject));
      if (*c != ':') return std::unexpected(peek_error(kExpectedColon));
      eat();
    }
    // The next value read belongs to this container.
    enclosing = frame;
  }
}

// The fault for a value of the wrong kind where `expected` was wanted. A scalar is read first,
// so the fault stands behind it; a list or an object is described from its opening bracket.
Failure Reader::invalid_type_here(std::string_view expected) {
  // A malformed scalar gives its own syntax fault instead of the type fault. Brackets are not
  // consumed.
  std::string found;
  switch (peek_or_null()) {
    case 'n':
      eat();
      if (auto ident = parse_ident("ull"); !ident) return std::move(ident.error());
      found = "null";
      break;
    case 't':
      eat();
      if (auto ident = parse_ident("rue"); !ident) return std::move(ident.error());
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (auto ident = parse_ident("alse"); !ident) return std::move(ident.error());
      found = "boolean `false`";
      break;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      const bool positive = peek_or_null() != '-';
      if (!positive) eat();
      auto number = describe_number(positive);
      if (!number) return std::move(number.error());
      found = std::move(*number);
      break;
    }
    case '"': {
      eat();
      std::string text;
      if (auto str = parse_str(text); !str) return std::move(str.error());
      found = "string " + debug_quoted(text);
      break;
    }
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      return peek_error(kExpectedValue);
  }
  return error(invalid_type(found, expected));
}

// Any other kind of value gives a type fault naming what was found.
Status Reader::read_string(std::string& out) {
  const auto peeked = skip_whitespace();
  if (!peeked) return std::unexpected(peek_error(kEofValue));
  if (*peeked != '"') return std::unexpected(invalid_type_here("a string"));
  eat();
  return parse_str(out);
}

Status Reader::read_optional_string(std::optional<std::string>& out) {
  // An empty optional never equals 'n', so at the end of the text read_string reports EOF.
  if (skip_whitespace() == 'n') {
    eat();
    if (auto ident = parse_ident("ull"); !ident) return ident;
    out.reset();
    return {};
  }
  std::string text;
  if (auto read = read_string(text); !read) return read;
  out = std::move(text);
  return {};
}

// --- Containers ------------------------------------------------------------------------------

Status Reader::parse_object_colon() {
  const auto c = skip_whitespace();
  if (!c) return std::unexpected(peek_error(kEofObject));
  if (*c != ':') return std::unexpected(peek_error(kExpectedColon));
  eat();
  return {};
}

// Whether another element follows in a list whose opening bracket is read; reads its comma.
Result<bool> Reader::has_next_element(bool& first) {
  // first must start true. The first call takes no comma and leaves the element or the closer
  // unread. "[1,]" gives a trailing-comma fault.
  const auto c = skip_whitespace();
  if (!c) return std::unexpected(peek_error(kEofList));
  if (*c == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (*c != ',') return std::unexpected(peek_error(kExpectedListCommaOrEnd));
  eat();
  const auto next = skip_whitespace();
  // A comma with nothing after it is reported as a missing value.
  if (!next) return std::unexpected(peek_error(kEofValue));
  if (*next == ']') return std::unexpected(peek_error(kTrailingComma));
  return true;
}

// Reads the next member's key of an object whose opening brace is read, or gives false at its
// closing brace (which is left for end_map).
Result<bool> Reader::next_key(bool& first, std::string& key, std::size_t& key_start) {
  // first must start true. key_start is the offset of the opening quote, so read_record keeps the
  // key exactly as written, escapes included.
  auto c = skip_whitespace();
  if (!c) return std::unexpected(peek_error(kEofObject));
  if (*c == '}') return false;
  if (first) {
    first = false;
  } else if (*c == ',') {
    eat();
    c = skip_whitespace();
  } else {
    return std::unexpected(peek_error(kExpectedObjectCommaOrEnd));
  }
  if (!c) return std::unexpected(peek_error(kEofValue));
  // `{"a":1,}` is a trailing-comma fault.
  if (*c == '}') return std::unexpected(peek_error(kTrailingComma));
  if (*c != '"') return std::unexpected(peek_error(kKeyMustBeString));
  key_start = pos_;
  eat();
  if (auto read = parse_str(key); !read) return std::unexpected(std::move(read.error()));
  return true;
}

// Used after the elements have been read. A record in list form with more elements than fields,
// such as "[1,2,3,4]" for three fields, meets ",4" here and gives trailing characters.
Status Reader::end_seq() {
  const auto c = skip_whitespace();
  if (!c) return std::unexpected(peek_error(kEofList));
  if (*c == ']') {
    eat();
    return {};
  }
  if (*c == ',') {
    eat();
    if (skip_whitespace() == ']') return std::unexpected(peek_error(kTrailingComma));
  }
  return std::unexpected(peek_error(kTrailingCharacters));
}

// next_key returns false only at a closing brace, so after a successful visit the brace is found
// here. The comma check covers fault paths.
Status Reader::end_map() {
  const auto c = skip_whitespace();
  if (!c) return std::unexpected(peek_error(kEofObject));
  if (*c == '}') {
    eat();
    return {};
  }
  if (*c == ',') return std::unexpected(peek_error(kTrailingComma));
  return std::unexpected(peek_error(kTrailingCharacters));
}

// Any byte other than white space left at the end is a fault, placed behind that byte.
Status Reader::end() {
  if (skip_whitespace()) return std::unexpected(peek_error(kTrailingCharacters));
  return {};
}

}  // namespace tarnwick::json_text
