// tarnwick-bridge: the program's dispatcher without the window, for tests and scripts.
// Takes "--connect-to HOST:PORT:HOST2:PORT2" (repeatable) and "--cacert FILE" for the native
// side's HTTP requests.
#include "app/options.hpp"
#include "app/run.hpp"
#include "driver.hpp"

int main(int argc, char** argv) {
  tarnwick::ProgramOptions options = tarnwick::program_options_or_exit(
      argc, argv, "tarnwick-bridge", /*automation_allowed=*/false);
  tarnwick::set_http_options(std::move(options.http));
  tarnwick::bridge::Driver driver;
  return tarnwick::run(driver);
}
