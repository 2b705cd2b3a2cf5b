// The headless driver: requests as JSON lines on standard input, answers and events as
// JSON lines on standard output, all handled on the driver's own user-interface thread.
#pragma once

#include "shell/shell.hpp"

namespace tarnwick::bridge {

class Driver final : public shell::Frontend {
 public:
  std::expected<void, std::string> run(shell::AppContext context,
                                       const shell::Invoker& invoker) override;
};

}  // namespace tarnwick::bridge
