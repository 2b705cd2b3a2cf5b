// The application shell: plugins, the handler of the program's own commands, and the
// front end (a window, or the headless driver) that delivers the page's requests.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/context.hpp"
#include "shell/desktop.hpp"
#include "shell/events.hpp"
#include "shell/plugin.hpp"
#include "shell/request.hpp"

namespace tarnwick::shell {

// Handles the program's own commands: answers or takes over the request and gives
// true, or gives false for a name it does not know, leaving the request unanswered.
using CommandHandler = std::function<bool(Request&)>;

using Plugins = std::vector<std::shared_ptr<Plugin>>;

// The state that a page will likely ask for first, as the JSON text of its answer, once it is
// known; none otherwise. A window hands it to its page as the page starts, so that the answer
// that follows need only refer to it (see StateDelta).
using StateSeed = std::function<std::optional<std::string>()>;

// Routes each request: "plugin:" commands through the permission check to their plugin,
// every other name to the command handler. Requests from a page that is not the embedded one
// are refused, and each request is answered exactly once, a throw becoming its error text.
class Invoker {
 public:
  // The event plugin, which serves the invoker's own listeners, comes before `plugins`.
  Invoker(CommandHandler handler, Plugins plugins, const AppContext& context, Desktop& desktop,
          StateSeed state_seed = {});
  void invoke(Request request) const;
  std::optional<std::string> state_seed() const {
    return state_seed_ ? state_seed_() : std::nullopt;
  }
  const Plugins& plugins() const { return plugins_; }
  // The listeners of the pages' events; front ends attach their pages to it.
  Events& events() const { return *events_; }

 private:
  void route(Request& request) const;

  CommandHandler handler_;
  Plugins plugins_;
  const AppContext& context_;
  Desktop& desktop_;
  std::shared_ptr<Events> events_;
  StateSeed state_seed_;
};

// What runs the event loop and delivers requests to the invoker.
class Frontend {
 public:
  virtual ~Frontend() = default;
  virtual Desktop& desktop() = 0;
  // Runs until the program ends; fails with the shell's description when it cannot start.
  virtual std::expected<void, std::string> run(const AppContext& context,
                                               const Invoker& invoker) = 0;
};

class Builder {
 public:
  Builder();
  Builder& plugin(std::shared_ptr<Plugin> plugin);
  Builder& invoke_handler(CommandHandler handler);
  Builder& state_seed(StateSeed seed);
  std::expected<void, std::string> run(AppContext context, Frontend& frontend);

 private:
  CommandHandler handler_;
  Plugins plugins_;
  StateSeed state_seed_;
};

}  // namespace tarnwick::shell
