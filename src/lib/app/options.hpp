// The command line. The program reads it only in automation mode, when WebKitWebDriver starts
// it with "--automation"; the headless driver reads the HTTP options alone.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/http_options.hpp"

namespace tarnwick {

struct ProgramOptions {
  bool automation = false;
  HttpOptions http;
};

// The program's arguments (without the program's name). Without "--automation" among them
// nothing is read and every argument is ignored. With it, each argument must be one of
// "--automation", "--connect-to HOST:PORT:HOST2:PORT2" (repeatable) and "--cacert FILE"
// (a value may also follow "="); the error names the first that is not.
std::expected<ProgramOptions, std::string> read_program_options(
    std::span<const std::string_view> args);

// The headless driver's arguments: "--connect-to" and "--cacert" only.
std::expected<HttpOptions, std::string> read_http_options(std::span<const std::string_view> args);

// Reads argv for either: ends the process with 2 and one line on standard error when the
// arguments are wrong. `program` names the line's sender.
ProgramOptions program_options_or_exit(int argc, char** argv, std::string_view program,
                                       bool automation_allowed);

}  // namespace tarnwick
