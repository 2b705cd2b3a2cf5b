// The real window under a private Xvfb server: its size and limits, the page it draws
// (which calls the dispatcher and an event round trip), and the exit codes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "http_server.hpp"
#include "shell/config.hpp"
#include "test_support.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Colours of the page (ui/src/style.css).
// The header and footer bars, drawn once the page has its state from the native side.
constexpr unsigned long kFrameBar = 0x3a2010;

// A child process; killed when the test is done with it.
class Child {
 public:
  explicit Child(std::vector<std::string> argv, bool capture_stderr = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int err[2] = {-1, -1};
    if (capture_stderr) {
      if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    }
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + argv[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (capture_stderr) {
      ::close(err[1]);
      err_ = err[0];
    }
  }
  ~Child() {
    if (pid_ > 0) {
      // Asked first, so that an X server removes its lock file; then made to.
      ::kill(pid_, SIGTERM);
      if (!wait(2s)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (err_ >= 0) ::close(err_);
  }

  // The exit code, or none when the process has not ended within `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
  }

  // Everything the child wrote to its standard error stream (after it ended).
  std::string error_output() {
    std::string out;
    char chunk[4096];
    ssize_t n;
    while (err_ >= 0 && (n = ::read(err_, chunk, sizeof chunk)) > 0) out.append(chunk, n);
    return out;
  }

  int pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
};

// A private X server; DISPLAY points at it while it lives.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // -noreset: a server that resets when its last client leaves refuses the clients that
    // connect meanwhile ("cannot open the display").
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]),
                                             "-noreset", "-screen", "0", "1280x1024x24",
                                             "-nolisten", "tcp"});
    ::close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char c;
    while (::poll(&pfd, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
  }
  ~Xvfb() { ::unsetenv("DISPLAY"); }

 private:
  std::optional<Child> server_;
  std::string display_;
};

// The id of the visible window titled "Tarnwick", found with xdotool.
std::optional<Window> find_window(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (FILE* out = ::popen("xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null", "r")) {
      unsigned long id = 0;
      int found = std::fscanf(out, "%lu", &id);
      ::pclose(out);
      if (found == 1) return Window(id);
    }
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

unsigned long pixel_at(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0ul;
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

bool wait_for_pixel(Display* display, Window window, int x, int y, unsigned long colour) {
  auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    if (pixel_at(display, window, x, y) == colour) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::size_t distinct_colours(Display* display, Window window, int width, int height) {
  XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
  std::set<unsigned long> colours;
  for (int y = 0; image && y < height; y += 4) {
    for (int x = 0; x < width; x += 2) colours.insert(XGetPixel(image, x, y) & 0xffffff);
  }
  if (image) XDestroyImage(image);
  return colours.size();
}

void ask_to_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

TEST(Window, OpensThePageAndEndsWithZeroWhenClosed) {
  TempHome home;
  Xvfb xvfb;
  // Without "--automation" the arguments are not read at all.
  Child program({TARNWICK_PROGRAM_PATH, "--cacert", "/no/such/file", "--bogus"});
  auto window = find_window(30s);
  ASSERT_TRUE(window) << "no visible window titled Tarnwick";

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, *window, &attributes));
  EXPECT_EQ(attributes.width, 1100);
  EXPECT_EQ(attributes.height, 700);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, *window, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 800);
  EXPECT_EQ(hints.min_height, 600);
  EXPECT_FALSE(hints.flags & PMaxSize) << "the window has a maximum size";

  // The frame replaces the loading screen once the page's first call was answered.
  EXPECT_TRUE(wait_for_pixel(display, *window, 8, 8, kFrameBar))
      << "the page's frame did not show";
  EXPECT_EQ(pixel_at(display, *window, 550, 700 - 8), kFrameBar);
  EXPECT_GE(distinct_colours(display, *window, 1100, 700), 3u) << "the page looks blank";
  EXPECT_TRUE(std::filesystem::is_directory(home.data() / shell::configured_app().identifier));

  ask_to_close(display, *window);
  XCloseDisplay(display);
  EXPECT_EQ(program.wait(10s), 0);
}

// A free loopback port (taken back by the system until something binds it).
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Automation mode: WebKitWebDriver starts the program, the session drives the real page, whose
// stand-in desktop answers dialogs from the queue and logs them; the session's end ends the
// program.
TEST(Window, AutomationModeIsDrivenByWebKitWebDriver) {
  TempHome home;
  Xvfb xvfb;
  int port = free_port();
  Child driver({"WebKitWebDriver", "--port=" + std::to_string(port)});
  httplib::Client client("127.0.0.1", port);
  // A session starts within seconds; a sanitized build on a loaded machine takes far longer.
  client.set_read_timeout(120s);
  auto deadline = Clock::now() + 10s;
  while (!client.Get("/status") && Clock::now() < deadline) std::this_thread::sleep_for(20ms);

  json capabilities = {{"capabilities",
                        {{"alwaysMatch",
                          {{"webkitgtk:browserOptions",
                            {{"binary", TARNWICK_PROGRAM_PATH},
                             {"args", {"--automation", "--connect-to", "a:1:b:2"}}}}}}}}};
  auto created = client.Post("/session", capabilities.dump(), "application/json");
  ASSERT_TRUE(created) << "no answer to the session request";
  json session = json::parse(created->body)["value"];
  ASSERT_TRUE(session.contains("sessionId")) << created->body;
  EXPECT_EQ(session["capabilities"]["browserName"], "Tarnwick");
  const std::string base = "/session/" + session["sessionId"].get<std::string>();

  auto title = client.Get(base + "/title");
  ASSERT_TRUE(title);
  EXPECT_EQ(json::parse(title->body)["value"], "Tarnwick");

  json script = {{"args", json::array()},
                 {"script", R"(const done = arguments[arguments.length - 1];
      const t = window.tarnwick;
      t.invoke("bridge:queue_dialog_answer", { answer: true })
        .then(() => t.invoke("plugin:dialog|ask", { message: "Sure?", title: "T", kind: "info" }))
        .then((answer) => t.invoke("bridge:desktop_log").then((log) => done({ answer, log })))
        .catch((error) => done({ error: String(error) }));)"}};
  auto ran = client.Post(base + "/execute/async", script.dump(), "application/json");
  ASSERT_TRUE(ran);
  EXPECT_EQ(json::parse(ran->body)["value"], json::parse(R"({"answer": true,
                "log": [{"action": "question", "text": "Sure?", "title": "T"}]})"));

  ASSERT_TRUE(client.Delete(base));
  // The program, the driver's child, ends once the session is gone.
  const std::string children = "pgrep -P " + std::to_string(driver.pid()) + " >/dev/null";
  auto ended = Clock::now() + 10s;
  while (Clock::now() < ended && std::system(children.c_str()) == 0) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_LT(Clock::now(), ended) << "the program outlived its session";
}

TEST(Window, WithoutADisplayEndsWith101) {
  TempHome home;
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  Child program({TARNWICK_PROGRAM_PATH}, /*capture_stderr=*/true);
  EXPECT_EQ(program.wait(20s), 101);
  std::string err = program.error_output();
  EXPECT_NE(err.find("error while running the application"), std::string::npos) << err;
}

}  // namespace
}  // namespace tarnwick::testing
