// The headless driver: requests as JSON lines on standard input, answers and events as
// JSON lines on standard output, all handled on the driver's own user-interface thread.
#pragma once

#include "desktop.hpp"
#include "shell/shell.hpp"

namespace tarnwick::bridge {

class Driver final : public shell::Frontend {
 public:
  shell::Desktop& desktop() override { return desktop_; }
  std::expected<void, std::string> run(const shell::AppContext& context,
                                       const shell::Invoker& invoker) override;

 private:
  void driver_request(shell::Request request);
  RecordingDesktop desktop_;
};

}  // namespace tarnwick::bridge
