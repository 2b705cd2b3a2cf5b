/*
 * Supports tests that drive tarnwick-bridge as a child process through pipes. TempHome points HOME
 * and the XDG config and data variables at a fresh temporary folder, and restores them afterwards;
 * drivers spawned meanwhile inherit those variables through environ. Bridge spawns the driver with
 * its stdin and stdout on pipes, writes JSON request lines, and reads line-framed output, keeping
 * any events that arrive before the matching answer. Free helpers spawn drivers under a file-size
 * limit or as an unprivileged user. SmallDisk mounts a small tmpfs in a private mount namespace so
 * that writes run out of room.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

// An empty optional unsets the variable, so a variable that was absent is restored as absent
// rather than as empty.
void set_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// Tells an unset variable (nullopt) apart from one set to an empty string.
std::optional<std::string> get_env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

TempHome::TempHome() {
  std::random_device rd;
  root_ = fs::temp_directory_path() /
          ("tarnwick-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(root_);
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    // Each variable is saved before any change, so the destructor can restore all three.
    saved_env_[name] = get_env(name);
  }
  set_env("HOME", root_.string());
  set_env("XDG_CONFIG_HOME", config().string());
  set_env("XDG_DATA_HOME", data().string());
}

TempHome::~TempHome() {
  // The environment is restored before deletion, so a failure while removing files cannot leave it
  // pointing into the removed folder.
  for (const auto& [name, value] : saved_env_) set_env(name.c_str(), value);
  std::error_code ec;
  // Tests may leave unreadable files behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Adds owner read, write and execute to every entry, so remove_all can list and delete folders
    // a test locked. Errors go to ec instead of throwing, and the first error ends the walk.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The error_code overload keeps this destructor from throwing.
  fs::remove_all(root_, ec);
}

fs::path TempHome::game_dir() const {
  return data() / "Steam" / "steamapps" / "common" / "Stardew Valley";
}

Bridge::Bridge(std::vector<std::string> args) : Bridge({TARNWICK_BRIDGE_PATH}, std::move(args)) {}

Bridge::Bridge(std::vector<std::string> launcher, std::vector<std::string> args) {
  int to_child[2], from_child[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child. dup2 clears that flag on the new
  // descriptors, so only stdin and stdout reach the driver; stderr is inherited unchanged.
  if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  std::vector<char*> argv;
  // argv points into the strings held by launcher and args, which live until this constructor
  // returns and so outlast posix_spawn.
  for (std::string& arg : launcher) argv.push_back(arg.data());
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawn does not search PATH, so argv[0] must be a path to the program.
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start tarnwick-bridge");
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(to_child[0]);
  ::close(from_child[1]);
  // The parent keeps the write end of the child's stdin and the read end of its stdout. SIGPIPE is
  // then ignored for the whole process, so writing to a driver that has exited makes send_line
  // throw instead of killing the test.
  in_ = to_child[1];
  out_ = from_child[0];
  ::signal(SIGPIPE, SIG_IGN);
}

Bridge::~Bridge() {
  // Closing stdin first lets a driver that reads to end of input exit by itself. One that is still
  // running is killed and reaped, so no zombie is left.
  if (in_ >= 0) ::close(in_);
  if (pid_ > 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  if (out_ >= 0) ::close(out_);
}

std::unique_ptr<Bridge> bridge_with_file_size_limit(std::uint64_t max_file_size) {
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  // Only the soft limit changes. Keeping the hard limit as it was lets the later setrlimit restore
  // the old value without privilege.
  limited.rlim_cur = max_file_size;
  // Ignored, the signal lets the write fail with EFBIG; the driver inherits both.
  auto* const saved_handler = ::signal(SIGXFSZ, SIG_IGN);
  if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit failed");
  // The spawned child inherits this process's resource limits and ignored signals as they are at
  // this moment; both are put back right after.
  auto bridge = std::make_unique<Bridge>();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, saved_handler);
  return bridge;
}

std::unique_ptr<Bridge> bridge_as_unprivileged_user() {
  // A test that does not run as root is unprivileged already.
  if (::geteuid() != 0) return std::make_unique<Bridge>();
  const std::string id = std::to_string(kUnprivilegedId);
  // setpriv sets the real and effective user and group ids to the same number and clears
  // supplementary groups, then runs the driver with no further arguments.
  return std::make_unique<Bridge>(
      std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                               "--clear-groups", TARNWICK_BRIDGE_PATH},
      std::vector<std::string>{});
}

void give_to_unprivileged_user(const fs::path& root) {
  if (::geteuid() != 0) return;
  // lchown changes a link itself, not what it points to.
  auto give = [](const fs::path& path) {
    if (::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
      throw std::runtime_error("lchown failed: " + path.string());
  };
  give(root);
  // The directory iterator does not follow links to folders by default, so nothing outside root is
  // given away.
  for (const auto& entry : fs::recursive_directory_iterator(root)) give(entry.path());
}

namespace {

// Mounts made here stay in a mount namespace of this thread's own, which the drivers it starts
// share: nothing reaches the machine's mounts, and they end with the process.
bool own_mount_namespace() {
  // The function-local static makes unshare and the remount run once; later calls return the first
  // result. Remounting / as recursively private keeps mounts made later from propagating out of
  // the namespace.
  static const bool made = ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return made;
}

}  // namespace

SmallDisk::SmallDisk(const fs::path& dir, std::uint64_t size) : dir_(dir) {
  fs::create_directories(dir_);
  // Without a namespace, dir stays a plain folder and mounted() reports false, so a test can skip.
  if (!own_mount_namespace()) return;
  const std::string options = "size=" + std::to_string(size);
  // "size=N" caps the tmpfs at N bytes; for example, a size of 1048576 gives "size=1048576".
  mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts lazily, so the call succeeds even if a file on the disk is still open.
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

std::uint64_t SmallDisk::free_bytes() const {
  struct statvfs st;
  if (::statvfs(dir_.c_str(), &st) != 0) throw std::runtime_error("statvfs failed");
  // f_bavail counts the blocks available to unprivileged users, and multiplying by the fragment
  // size turns it into bytes.
  return std::uint64_t{st.f_bavail} * st.f_frsize;
}

void SmallDisk::fill_leaving(std::uint64_t left, const std::string& name) {
  const std::uint64_t free = free_bytes();
  if (free <= left) return;
  std::ofstream out(dir_ / name, std::ios::binary | std::ios::app);
  const std::string block(4096, '\0');
  // Only whole 4096-byte blocks are written. For example, with 10000 bytes free and left = 2000,
  // (10000 - 2000) / 4096 = 1 block is appended.
  for (std::uint64_t n = (free - left) / block.size(); n > 0; --n) out << block;
  out.close();
}

void Bridge::send_line(const std::string& line) {
  std::string data = line + "\n";
  std::size_t done = 0;
  // Loops over short writes until the whole line, newline included, is written.
  while (done < data.size()) {
    ssize_t n = ::write(in_, data.data() + done, data.size() - done);
    if (n <= 0) throw std::runtime_error("write to tarnwick-bridge failed");
    done += static_cast<std::size_t>(n);
  }
}

void Bridge::send(int id, const std::string& cmd, const nlohmann::json& args) {
  // dump() with no indent emits no newlines, so each request stays on exactly one line.
  send_line(nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
}

std::optional<std::string> Bridge::next_raw_line(std::chrono::seconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // An already buffered line is returned before any new read, so one read that delivers several
    // lines serves several calls.
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    // The remaining time is recomputed each round, so a run of partial reads shares a single
    // deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{out_, POLLIN, 0};
    // A poll timeout or an interruption loops back to the deadline check.
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    ssize_t n = ::read(out_, chunk, sizeof chunk);
    // End of file or a read error gives nullopt, even if an unterminated partial line is still in
    // buffer_.
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

Line Bridge::next_line(std::chrono::seconds timeout) {
  auto line = next_raw_line(timeout);
  if (!line) {
    // ADD_FAILURE records the failure without stopping the test, and the returned null json lets
    // call() stop waiting.
    ADD_FAILURE() << "tarnwick-bridge printed no line in time";
    return Line();
  }
  // Line::parse throws on output that is not valid JSON.
  return Line::parse(*line);
}

Line Bridge::call(const std::string& cmd, const nlohmann::json& args) {
  // Ids count up from 1000 per Bridge and are never reused.
  int id = next_id_++;
  send(id, cmd, args);
  for (;;) {
    Line line = next_line();
    // A null line means the read timed out, so the wait ends.
    if (line.is_null()) return line;
    if (line.contains("event")) {
      events.push_back(line);
      continue;
    }
    // Answers carrying some other id are reported as failures and skipped, and the wait goes on.
    if (line["id"] == id) return line;
    ADD_FAILURE() << "unexpected line " << line.dump();
  }
}

int Bridge::finish() {
  ::close(in_);
  // Setting in_ to -1 stops the destructor from closing the descriptor a second time.
  in_ = -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Setting pid_ to -1 makes the destructor skip waiting and killing.
  pid_ = -1;
  // A driver ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

nlohmann::json mod_ref(const std::string& hash, const std::string& file_name) {
  // For example, mod_ref("ab12", "m.zip") gives {"name":"Mod
  // ab12","version":"1.0","hash":"ab12","file_name":"m.zip"}.
  return {{"name", "Mod " + hash}, {"version", "1.0"}, {"hash", hash}, {"file_name", file_name}};
}

std::vector<std::string> run_bridge(const std::string& input, int* exit_code) {
  Bridge bridge;
  std::istringstream lines(input);
  std::string line;
  while (std::getline(lines, line)) bridge.send_line(line);
  // All input is sent and the driver has exited before any output is read; the lines are then
  // taken from what remains in the pipe.
  int code = bridge.finish();
  if (exit_code) *exit_code = code;
  std::vector<std::string> out;
  while (auto l = bridge.next_raw_line(std::chrono::seconds(5))) out.push_back(*l);
  return out;
}

}  // namespace tarnwick::testing
