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

// How the program's answers go to a page, as the program says; the shell reads none of them:
// - `first` gives the answer that a page will likely ask for first, once it is known, and
//   none otherwise. A window hands it to its page as the page starts, so that the answer that
//   follows need only refer to it.
struct PageAnswers {
  std::function<std::optional<ResultJson>()> first;
};

// Routes each request: "plugin:" commands through the permission check to their plugin,
// every other name to the command handler. Requests from a page that is not the embedded one
// are refused, and each request is answered exactly once, a throw becoming its error text.
class Invoker {
 public:
  // The event plugin, which serves the invoker's own listeners, comes before `plugins`.
  Invoker(CommandHandler handler, Plugins plugins, const AppContext& context, Desktop& desktop,
          PageAnswers page_answers = {});
  void invoke(Request request) const;
  std::optional<ResultJson> first_answer() const {
    return page_answers_.first ? page_answers_.first() : std::nullopt;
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
  PageAnswers page_answers_;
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
  Builder& page_answers(PageAnswers answers);
  std::expected<void, std::string> run(AppContext context, Frontend& frontend);

 private:
  CommandHandler handler_;
  Plugins plugins_;
  PageAnswers page_answers_;
};

}  // namespace tarnwick::shell
