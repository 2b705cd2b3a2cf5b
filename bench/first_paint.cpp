// bench-first-paint X Y RRGGBB [X Y RRGGBB ...] -- PROGRAM [ARGS...]: starts the program and
// polls the X screen until every point shows its colour; prints the milliseconds from the
// start of the process to then, and kills the program with the processes it started. Gives up
// after 60 seconds.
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
#include <vector>

extern char** environ;

struct Probe {
  int x, y;
  unsigned long colour;
};

int main(int argc, char** argv) {
  std::vector<Probe> probes;
  int arg = 1;
  while (arg + 2 < argc && std::string(argv[arg]) != "--") {
    probes.push_back(
        {std::atoi(argv[arg]), std::atoi(argv[arg + 1]), std::strtoul(argv[arg + 2], nullptr, 16)});
    arg += 3;
  }
  if (probes.empty() || arg + 1 >= argc || std::string(argv[arg]) != "--") {
    std::fprintf(stderr,
                 "usage: bench-first-paint X Y RRGGBB [X Y RRGGBB ...] -- PROGRAM [ARGS...]\n");
    return 2;
  }
  char** program = argv + arg + 1;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench-first-paint: no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display);

  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  // The program and the web view's processes that it starts form a process group of their
  // own, so that all of them can be ended before the next start is measured.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  const int spawned = posix_spawn(&pid, program[0], nullptr, &attributes, program, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    std::fprintf(stderr, "bench-first-paint: cannot start %s\n", program[0]);
    return 1;
  }
  int result = 1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    bool found = true;
    for (const Probe& probe : probes) {
      XImage* image = XGetImage(display, root, probe.x, probe.y, 1, 1, AllPlanes, ZPixmap);
      found = image && (XGetPixel(image, 0, 0) & 0xffffff) == probe.colour;
      if (image) XDestroyImage(image);
      if (!found) break;
    }
    if (found) {
      std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
      std::printf("%.1f\n", elapsed.count());
      result = 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // A web process left behind would still be ending while the next program starts.
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  for (int i = 0; i < 1000 && kill(-pid, 0) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XCloseDisplay(display);
  if (result != 0) std::fprintf(stderr, "bench-first-paint: the colours never appeared\n");
  return result;
}
