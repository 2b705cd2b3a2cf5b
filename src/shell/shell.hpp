// The application shell: plugins, the handler of the program's own commands, and the
// front end (a window, or the headless driver) that delivers the page's requests.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/context.hpp"
#include "shell/events.hpp"
#include "shell/request.hpp"

namespace tarnwick::shell {

// Handles the program's own commands: answers or takes over the request and gives
// true, or gives false for a name it does not know, leaving the request unanswered.
using CommandHandler = std::function<bool(Request&)>;

// Routes each request to its plugin or to the command handler.
class Invoker {
 public:
  explicit Invoker(CommandHandler handler)
      : handler_(std::move(handler)), events_(std::make_shared<Events>()) {}
  void invoke(Request request) const;
  // The listeners of the pages' events; front ends attach their pages to it.
  Events& events() const { return *events_; }

 private:
  CommandHandler handler_;
  std::shared_ptr<Events> events_;
};

// What runs the event loop and delivers requests to the invoker.
class Frontend {
 public:
  virtual ~Frontend() = default;
  // Runs until the program ends; fails with the shell's description when it cannot start.
  virtual std::expected<void, std::string> run(AppContext context, const Invoker& invoker) = 0;
};

class Builder {
 public:
  Builder& invoke_handler(CommandHandler handler);
  std::expected<void, std::string> run(AppContext context, Frontend& frontend);

 private:
  CommandHandler handler_;
};

}  // namespace tarnwick::shell
