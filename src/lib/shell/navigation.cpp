/*
 * Navigation checks compare address text only and never parse URLs. The origin prefix match is
 * case-sensitive, while the http and https scheme test ignores case.
 */
#include "shell/navigation.hpp"

#include <algorithm>
#include <cctype>

namespace tarnwick::shell {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  // The size check comes first, so std::equal never reads past the end of text.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

bool is_page_address(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  // The origin ends there: "tarnwick://localhost.example/" or "…localhost:80/" is another one.
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/';
}

Navigation judge_navigation(std::string_view uri, std::string_view origin, bool followed) {
  if (is_page_address(uri, origin)) return Navigation::allow;
  bool web =
      starts_with_ignoring_case(uri, "http://") || starts_with_ignoring_case(uri, "https://");
  // A followed link with any other scheme, such as mailto:, is refused, as is an http address the
  // user did not follow.
  return web && followed ? Navigation::open_outside : Navigation::refuse;
}

}  // namespace tarnwick::shell
