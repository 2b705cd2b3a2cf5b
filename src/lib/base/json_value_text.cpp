/*
 * Builds the texts that name JSON values in error reasons, and writes text as JSON strings.
 * describe_json_value names a value by its kind, using describe_float for doubles and debug_quoted
 * for strings. invalid_type and invalid_value wrap a found text and an expected text.
 * append_json_string copies each plain run found by json_scan::plain_run_end in one append and
 * escapes the byte that ends it.
 */
#include "base/json_value_text.hpp"

#include <charconv>
#include <cmath>

#include "base/json_scan.hpp"
#include "base/utf8.hpp"

namespace tarnwick {

using nlohmann::json;

namespace json_text {

std::string describe_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";
  char buffer[64];
  // Scientific form without a precision gives the shortest digits that read back, e.g. 1234.5 as
  // "1.2345e+03".
  const auto converted = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(converted.ptr - buffer));
  const std::size_t e = sci.find('e');
  std::string digits(sci.substr(0, e));
  std::erase(digits, '.');
  int exp10 = 0;
  // from_chars accepts no leading '+', so it is stepped over; a '-' is read as the sign.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
  const int length = static_cast<int>(digits.size());
  const int k = exp10 - (length - 1);  // value == digits * 10^k
  const int kk = exp10 + 1;            // 10^(kk-1) <= value < 10^kk
  // For 100.0, "1e+02" gives digits "1", exp10 2, k 2, kk 3, written out as "100.0". From kk 17
  // on, that is 1e16 and larger, the exponent form is taken instead.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    // The exponent has no sign for positive powers and no leading zeros: 1e20, 1.5e-7.
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_utf8(text, i);
    if (!decoded) {  // not text; shown as it is
      out += text[i++];
      continue;
    }
    const auto [cp, len] = *decoded;
    switch (cp) {
      case 0:
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          char hex[8];
          const auto end = std::to_chars(hex, hex + sizeof hex, cp, 16).ptr;
          out += "\\u{";
          out.append(hex, end);
          out += '}';
        } else {
          out.append(text.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace json_text

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + json_text::describe_float(value.get<double>()) + "`";
    case json::value_t::string:
      return "string " + json_text::debug_quoted(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  return "discarded value";
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  // Each pass jumps to the next byte that needs escaping, flushes the plain text before it,
  // escapes it and resumes past it; start marks the first byte not yet copied. For a"b this
  // appends a, then \", then b after the loop.
  for (std::size_t i = 0; i < text.size(); ++i) {
    i = json_scan::plain_run_end(text, i);
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text.substr(start, i - start));
    start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.substr(start));
  out += '"';
}

}  // namespace tarnwick
