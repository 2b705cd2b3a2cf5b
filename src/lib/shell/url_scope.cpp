#include "shell/url_scope.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace tarnwick::shell {
namespace {

struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string port;  // the effective port, the scheme's default filled in
  bool has_user_info = false;
};

// Copies one part out of libcurl's buffer and frees that buffer; a part that is absent or cannot
// be extracted yields nullopt.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<ParsedUrl> parse(std::string_view text) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  ParsedUrl parsed;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // An address lacking a scheme, a host or a known port can match no pattern.
  if (!scheme || !host || !port) return std::nullopt;
  parsed.scheme = lower(*scheme);
  parsed.host = lower(*host);
  parsed.port = *port;
  parsed.has_user_info = part(url.get(), CURLUPART_USER).has_value() ||
                         part(url.get(), CURLUPART_PASSWORD).has_value();
  return parsed;
}

// A pattern "scheme://host/**" as the URL it admits.
bool pattern_admits(std::string_view pattern, const ParsedUrl& url) {
  constexpr std::string_view kAnyPath = "/**";
  if (!pattern.ends_with(kAnyPath)) return false;
  auto base = parse(std::string(pattern.substr(0, pattern.size() - kAnyPath.size())) + "/");
  if (!base) return false;
  return !url.has_user_info && url.scheme == base->scheme && url.host == base->host &&
         url.port == base->port;
}

}  // namespace

bool http_scope_allows(const Scope& scope, std::string_view text) {
  auto url = parse(text);
  // Only http and https go on to the patterns; any other scheme is refused outright.
  if (!url || (url->scheme != "http" && url->scheme != "https")) return false;
  for (const std::string& pattern : scope.deny) {
    if (pattern_admits(pattern, *url)) return false;
  }
  return std::any_of(scope.allow.begin(), scope.allow.end(),
                     [&](const std::string& pattern) { return pattern_admits(pattern, *url); });
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point for the last "*".
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match the empty rest, so "ab*" admits "ab".
  return p == pattern.size();
}

bool glob_scope_allows(const Scope& scope, std::string_view url) {
  for (const std::string& pattern : scope.deny) {
    if (glob_match(pattern, url)) return false;
  }
  return std::any_of(scope.allow.begin(), scope.allow.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, url); });
}

}  // namespace tarnwick::shell
