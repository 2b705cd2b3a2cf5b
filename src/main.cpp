// The program's entry: builds the application and runs it in its window. The command line is
// read only in automation mode (see app/options.hpp).
#include "app/options.hpp"
#include "app/run.hpp"
#include "shell/window_frontend.hpp"

int main(int argc, char** argv) {
  tarnwick::ProgramOptions options =
      tarnwick::program_options_or_exit(argc, argv, "tarnwick", /*automation_allowed=*/true);
  tarnwick::set_http_options(std::move(options.http));
  const auto frontend = tarnwick::shell::make_window_frontend(options.automation);
  return tarnwick::run(*frontend);
}
