// The headless driver: requests as JSON lines on standard input, answers and events as
// JSON lines on standard output, all handled on the driver's own user-interface thread.
#pragma once

#include "shell/byte_lists.hpp"
#include "shell/shell.hpp"
#include "shell/stand_in_desktop.hpp"

namespace tarnwick::bridge {

struct Session;

class Driver final : public shell::Frontend {
 public:
  shell::Desktop& desktop() override { return desktop_; }
  std::expected<void, std::string> run(const shell::AppContext& context,
                                       const shell::Invoker& invoker) override;

 private:
  // Parses one line and hands its request on; answers the line itself when that fails.
  void handle_line(Session& session, const shell::Invoker& invoker, shell::ScannedLine line);

  shell::RecordingDesktop desktop_;
};

}  // namespace tarnwick::bridge
