// tarnwick-bridge: the program's dispatcher without the window, for tests and scripts.
#include "driver.hpp"
#include "lib/run.hpp"

int main() {
  tarnwick::bridge::Driver driver;
  return tarnwick::run(driver);
}
