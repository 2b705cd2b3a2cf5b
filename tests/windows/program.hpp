// The program started as on Windows (tarnwick::run: the context thread, the shell and its
// plugins, the dispatcher) with a front end of the tests' own, which hands each request to
// the invoker as the window does and gives back its answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "shell/shell.hpp"

namespace tarnwick::testing {

// The events that reached the calling window, in order.
class EventLog {
 public:
  void add(nlohmann::json event);
  std::vector<nlohmann::json> all() const;

 private:
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> events_;
};

class Program {
 public:
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Sends one request and waits for its answer: {"ok": <result>} or {"err": <error>}.
  nlohmann::json call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object(),
                      std::chrono::seconds timeout = std::chrono::seconds(60));
  // {"event": name, "payload": <payload>} for every event sent to the window.
  std::vector<nlohmann::json> events() const { return events_->all(); }

 private:
  class Frontend;
  std::unique_ptr<Frontend> frontend_;
  std::shared_ptr<EventLog> events_;
  std::thread thread_;
  int exit_code_ = -1;
};

// The program folder, "Fernhollow" in the roaming folder, and the game folder.
std::filesystem::path app_dir();
std::filesystem::path game_dir();

// Removes the program folder and the game folder, so a test starts from nothing.
void clear_program_folders();

// Makes `link` a junction to the folder `target`; false when the system cannot.
bool make_junction(const std::filesystem::path& link, const std::filesystem::path& target);

// A path as UTF-8 text.
std::string utf8(const std::filesystem::path& path);

// Bytes as a JSON binary value, which the argument readers take for a byte list.
nlohmann::json bytes_value(const std::string& bytes);

// The message of a Windows error followed by " (os error N)", as the commands write it.
std::string windows_error_text(unsigned long code);

}  // namespace tarnwick::testing
