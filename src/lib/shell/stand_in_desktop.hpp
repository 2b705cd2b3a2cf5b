// The stand-in for the desktop that the headless driver and the window in automation mode
// use: dialogs answer from a queue that the request "bridge:queue_dialog_answer" fills, and
// nothing is opened; every action is recorded for "bridge:desktop_log".
#pragma once

#include <deque>
#include <mutex>
#include <string_view>

#include "shell/desktop.hpp"
#include "shell/request.hpp"

namespace tarnwick::shell {

// The prefix of the requests that only the stand-in answers.
inline constexpr std::string_view kStandInPrefix = "bridge:";

class RecordingDesktop final : public Desktop {
 public:
  void message(const MessageOptions& options, std::function<void()> done) override;
  void question(const MessageOptions& options, std::function<void(bool)> done) override;
  void open_file(const FileDialogOptions& options,
                 std::function<void(std::vector<std::string>)> done) override;
  void save_file(const FileDialogOptions& options,
                 std::function<void(std::optional<std::string>)> done) override;
  std::optional<std::string> open_with_default_handler(const std::string& target) override;
  std::optional<std::string> reveal_in_file_manager(const std::string& path) override;

  void queue_answer(nlohmann::json answer);
  nlohmann::json log() const;

 private:
  nlohmann::json next_answer();
  void record(nlohmann::json action);

  mutable std::mutex mutex_;
  std::deque<nlohmann::json> answers_;
  nlohmann::json log_ = nlohmann::json::array();
};

// Answers a "bridge:" request (queuing a dialog answer, reading the log; any other name is
// rejected) and gives true; gives false for every other request, leaving it untouched.
bool answer_stand_in_request(RecordingDesktop& desktop, Request& request);

}  // namespace tarnwick::shell
