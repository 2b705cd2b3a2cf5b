// bench-first-paint X Y RRGGBB -- PROGRAM [ARGS...]: starts the program and polls the X
// screen at (X, Y) until that colour appears; prints the milliseconds from the start of
// the process to then, and kills the program. Gives up after 60 seconds.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 6 || std::string(argv[4]) != "--") {
    std::fprintf(stderr, "usage: bench-first-paint X Y RRGGBB -- PROGRAM [ARGS...]\n");
    return 2;
  }
  int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  unsigned long colour = std::strtoul(argv[3], nullptr, 16);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench-first-paint: no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);

  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[5], nullptr, nullptr, argv + 5, environ) != 0) {
    std::fprintf(stderr, "bench-first-paint: cannot start %s\n", argv[5]);
    return 1;
  }
  int result = 1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    bool found = image && (XGetPixel(image, 0, 0) & 0xffffff) == colour;
    if (image) XDestroyImage(image);
    if (found) {
      std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
      std::printf("%.1f\n", elapsed.count());
      result = 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  if (result != 0) std::fprintf(stderr, "bench-first-paint: the colour never appeared\n");
  return result;
}
