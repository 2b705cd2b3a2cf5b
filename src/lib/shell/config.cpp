/*
 * Parses the two text forms the configuration holds, addresses and versions, and throws
 * std::invalid_argument with the kind and the text on anything it does not accept. parse_url
 * splits scheme, authority and path and fills a default port. parse_semver peels the build and
 * pre-release tags off before it reads three numbers, using read_number and valid_identifiers.
 */
#include "shell/config.hpp"

#include <charconv>
#include <stdexcept>

namespace tarnwick::shell {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void refuse(std::string_view what, std::string_view text) {
  throw std::invalid_argument("invalid " + std::string(what) + ": '" + std::string(text) + "'");
}

// A whole decimal number without a leading zero; false when `text` is not one.
bool read_number(std::string_view text, std::uint64_t& out) {
  // "0" passes and "007" fails. from_chars fails on values past the uint64 range, and the end
  // check refuses trailing text such as "12a".
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Dot-separated identifiers of letters, digits and hyphens, none empty.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    // When no dot is left, substr takes the rest. Example: "rc.1" passes; "rc..1" or a trailing
    // "." gives an empty part and fails.
    std::string_view part = text.substr(start, dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_alpha(c) && !is_digit(c) && c != '-') return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Url parse_url(std::string_view text) {
  Url url;
  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0 || !is_alpha(text[0])) refuse("URL", text);
  for (char c : text.substr(0, sep)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') refuse("URL", text);
  }
  url.scheme = text.substr(0, sep);
  std::string_view rest = text.substr(sep + 3);
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::size_t colon = authority.rfind(':');
  std::string_view host = authority.substr(0, colon);
  if (host.empty()) refuse("URL", text);
  for (char c : host) {
    if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.') refuse("URL", text);
  }
  url.host = host;
  if (colon != std::string_view::npos) {
    std::uint64_t port = 0;
    if (!read_number(authority.substr(colon + 1), port) || port > 65535) refuse("URL", text);
    url.port = static_cast<std::uint16_t>(port);
  } else if (url.scheme == "http") {
    url.port = 80;
  } else if (url.scheme == "https") {
    url.port = 443;
  }
  return url;
}

SemVer parse_semver(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  // Build is cut at the first '+', then pre at the first '-' of what remains, so "1.0.0-a-b+c"
  // gives pre "a-b" and build "c".
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    version.build = core.substr(plus + 1);
    if (!valid_identifiers(version.build)) refuse("version", text);
    core = core.substr(0, plus);
  }
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    version.pre = core.substr(dash + 1);
    if (!valid_identifiers(version.pre)) refuse("version", text);
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? core.find('.') : core.size();
    if (dot == std::string_view::npos || !read_number(core.substr(0, dot), *parts[i])) {
      refuse("version", text);
    }
    core = core.substr(std::min(dot + 1, core.size()));
  }
  if (!core.empty()) refuse("version", text);
  return version;
}

}  // namespace tarnwick::shell
