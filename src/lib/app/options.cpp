/*
 * Parses the command line into ProgramOptions. read_options does the work in one pass. Each
 * argument must be "--automation" (where that is allowed), "--connect-to" or "--cacert", with its
 * value after "=" or in the next argument. Entries for --connect-to are checked field by field and
 * collected in order, while the CA file must be a readable regular file given only once.
 * program_options_or_exit drops argv[0], picks the full reader or the HTTP-only one, and exits
 * with code 2 on error.
 */
#include "app/options.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/texts.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view kAutomation = "--automation";
constexpr std::string_view kConnectTo = "--connect-to";
constexpr std::string_view kCaCert = "--cacert";

// A port field of a CONNECT_TO entry: empty (any port) or 1 to 65535.
bool valid_port(std::string_view port) {
  // Capping the length at five digits keeps stoi from overflowing: "00080" passes as 80, while "0"
  // and "70000" fail.
  if (port.empty()) return true;
  if (port.size() > 5 || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  int value = std::stoi(std::string(port));
  return value >= 1 && value <= 65535;
}

// Takes one host field (a name, an address, "[v6 address]" or empty) and its ':' off `rest`.
bool take_host(std::string_view& rest) {
  std::size_t end = 0;
  // A bracketed host ends after ']' and must be followed directly by ':', so colons inside the
  // brackets don't split it; "[::1]x" fails.
  if (rest.starts_with('[')) {
    end = rest.find(']');
    if (end == std::string_view::npos) return false;
    ++end;
  } else {
    end = rest.find(':');
    if (end == std::string_view::npos) return false;
  }
  std::string_view host = rest.substr(0, end);
  // An empty host passes; a host containing a space, a control character or '/' fails.
  if (std::ranges::any_of(host, [](char c) { return c <= ' ' || c == '/'; })) return false;
  if (end >= rest.size() || rest[end] != ':') return false;
  rest.remove_prefix(end + 1);
  return true;
}

// HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT, as libcurl reads it.
bool valid_connect_to(std::string_view entry) {
  std::string_view rest = entry;
  if (!take_host(rest)) return false;
  // For "a:443:b:8443", take_host strips "a:", the port "443" is checked, then "b:" is stripped,
  // and the rest, "8443", must be the whole final port.
  std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos || !valid_port(rest.substr(0, colon))) return false;
  rest.remove_prefix(colon + 1);
  if (!take_host(rest)) return false;
  return valid_port(rest);
}

bool readable_file(const std::string& path) {
  std::error_code error;
  // is_regular_file rejects directories, and access tests read permission; passing error keeps a
  // failing stat from throwing.
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

std::expected<ProgramOptions, std::string> read_options(std::span<const std::string_view> args,
                                                        bool automation_allowed) {
  ProgramOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // When automation isn't allowed, "--automation" falls through and is refused as an unknown
    // option.
    if (automation_allowed && arg == kAutomation) {
      options.automation = true;
      continue;
    }
    // With no '=', name is the whole argument. "--cacert=" yields an empty value, which then fails
    // its check.
    std::string_view name = arg.substr(0, arg.find('='));
    if (name != kConnectTo && name != kCaCert) return std::unexpected(texts::unknown_option(arg));
    std::string value;
    if (name.size() < arg.size()) {
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return std::unexpected(texts::option_needs_value(name));
    }
    if (name == kConnectTo) {
      if (!valid_connect_to(value)) return std::unexpected(texts::bad_connect_to(value));
      options.http.connect_to.push_back(std::move(value));
    } else {
      // A second --cacert is refused, whereas --connect-to entries accumulate.
      if (!options.http.ca_file.empty()) return std::unexpected(texts::option_twice(name));
      if (!readable_file(value)) return std::unexpected(texts::unreadable_ca_file(value));
      options.http.ca_file = std::move(value);
    }
  }
  return options;
}

}  // namespace

std::expected<ProgramOptions, std::string> read_program_options(
    std::span<const std::string_view> args) {
  // Without the flag, no argument is validated at all.
  if (std::ranges::find(args, kAutomation) == args.end()) return ProgramOptions{};
  return read_options(args, /*automation_allowed=*/true);
}

std::expected<HttpOptions, std::string> read_http_options(std::span<const std::string_view> args) {
  auto options = read_options(args, /*automation_allowed=*/false);
  if (!options) return std::unexpected(std::move(options.error()));
  return std::move(options->http);
}

ProgramOptions program_options_or_exit(int argc, char** argv, std::string_view program,
                                       bool automation_allowed) {
  // std::min skips argv[0] and still yields an empty list when argc is 0.
  std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  std::expected<ProgramOptions, std::string> options;
  if (automation_allowed) {
    options = read_program_options(args);
  } else if (auto http = read_http_options(args)) {
    // The HTTP-only path never sets automation.
    options = ProgramOptions{false, std::move(*http)};
  } else {
    options = std::unexpected(std::move(http.error()));
  }
  if (!options) {
    std::fprintf(stderr, "%.*s: %s\n", int(program.size()), program.data(),
                 options.error().c_str());
    std::exit(2);
  }
  return std::move(*options);
}

}  // namespace tarnwick
