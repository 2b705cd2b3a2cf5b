// The program's entry: builds the application and runs it in its window.
#include "lib/run.hpp"
#include "shell/gtk/frontend.hpp"

int main() {
  tarnwick::shell::gtk::GtkFrontend frontend;
  return tarnwick::run(frontend);
}
