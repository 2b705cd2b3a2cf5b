// The driver's stand-in for the desktop: dialogs answer from a queue that the driver-only
// request "bridge:queue_dialog_answer" fills, and nothing is opened; every action is
// recorded for "bridge:desktop_log".
#pragma once

#include <deque>
#include <mutex>

#include "shell/desktop.hpp"

namespace tarnwick::bridge {

class RecordingDesktop final : public shell::Desktop {
 public:
  void message(const shell::MessageOptions& options, std::function<void()> done) override;
  void question(const shell::MessageOptions& options, std::function<void(bool)> done) override;
  void open_file(const shell::FileDialogOptions& options,
                 std::function<void(std::vector<std::string>)> done) override;
  void save_file(const shell::FileDialogOptions& options,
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

}  // namespace tarnwick::bridge
