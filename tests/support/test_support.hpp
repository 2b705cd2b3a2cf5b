// Helpers shared by the test suites: a private home folder per test, a client of the
// headless driver, and whole-tree snapshots of folders.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tree.hpp"

namespace tarnwick::testing {

// A fresh temporary folder with HOME, XDG_CONFIG_HOME and XDG_DATA_HOME inside it,
// set for this process (and so for the drivers it starts). Removed afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path config() const { return root_ / "config"; }
  std::filesystem::path data() const { return root_ / "data"; }
  // The program folder under this home.
  std::filesystem::path app_dir() const { return config() / "Fernhollow"; }
  std::filesystem::path state_file() const { return app_dir() / "state.json"; }
  // The game folder under this home (not created).
  std::filesystem::path game_dir() const;

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_env_;
};

// One line the driver printed, parsed.
using Line = nlohmann::json;

// A running tarnwick-bridge, fed line by line.
class Bridge {
 public:
  // `args` are the driver's command-line arguments.
  explicit Bridge(std::vector<std::string> args = {});
  // Starts `launcher` (a program and its arguments, which then start the driver) with `args`.
  Bridge(std::vector<std::string> launcher, std::vector<std::string> args);
  ~Bridge();
  int pid() const { return pid_; }
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Sends one raw line.
  void send_line(const std::string& line);
  // Sends {"id": id, "cmd": cmd, "args": args}.
  void send(int id, const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // Reads the next line the driver printed (fails the test on a time-out).
  std::optional<std::string> next_raw_line(std::chrono::seconds timeout = std::chrono::seconds(60));
  Line next_line(std::chrono::seconds timeout = std::chrono::seconds(60));
  // Sends a request and waits for its answer; events that arrive meanwhile are kept.
  Line call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // Closes standard input and waits for the exit code.
  int finish();

  std::vector<Line> events;

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  int next_id_ = 1000;
};

// Starts a driver whose files cannot grow past `max_file_size` bytes: a longer write fails
// there with "File too large", as on a full disk, for root as well. This process keeps its
// own limit.
std::unique_ptr<Bridge> bridge_with_file_size_limit(std::uint64_t max_file_size);

// A mod's ModRef as the page sends it: "Mod <hash>", version "1.0".
nlohmann::json mod_ref(const std::string& hash, const std::string& file_name);

// The user and group id of "nobody", whom the unprivileged tests run the driver as.
inline constexpr unsigned kUnprivilegedId = 65534;

// Starts a driver that runs as that user when this process is root, so that permissions bind it
// as they bind users; else a driver as this process's own user. Its home must be theirs:
// give_to_unprivileged_user.
std::unique_ptr<Bridge> bridge_as_unprivileged_user();
// Gives `root` and everything under it to that user (when this process is root), links
// themselves included.
void give_to_unprivileged_user(const std::filesystem::path& root);

// A disk of `size` bytes (a tmpfs) mounted on `dir`, which it creates, so that writes there run
// out of room. It needs the right to mount (root); mounted() tells whether it was given.
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& dir, std::uint64_t size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  std::uint64_t free_bytes() const;
  // Writes the file `name` on the disk until at most `left` bytes are free.
  void fill_leaving(std::uint64_t left, const std::string& name = "filler");

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
};

// Runs the driver once over the whole input; gives every output line in order.
std::vector<std::string> run_bridge(const std::string& input, int* exit_code = nullptr);

}  // namespace tarnwick::testing
