/*
 * Routes page requests: "plugin:" commands go only to the shared event handling, all others to the
 * program's handler, and whatever neither claims is rejected; Builder keeps the handler and gives
 * the front end a new Invoker.
 */
#include "shell/shell.hpp"

#include "shell/texts.hpp"

namespace tarnwick::shell {

void Invoker::invoke(Request request) const {
  if (request.command.starts_with("plugin:")) {
    // Plugin commands never reach the program's own handler.
    if (handle_event_command(*events_, request)) return;
  } else if (handler_ && handler_(request)) {
    return;
  }
  request.reject(texts::command_not_found(request.command));
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

std::expected<void, std::string> Builder::run(AppContext context, Frontend& frontend) {
  Invoker invoker(handler_);
  return frontend.run(std::move(context), invoker);
}

}  // namespace tarnwick::shell
