#include "shell/shell.hpp"

#include "shell/core_plugins.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell {

Invoker::Invoker(CommandHandler handler, Plugins plugins, const AppContext& context,
                 Desktop& desktop, PageAnswers page_answers)
    : handler_(std::move(handler)),
      context_(context),
      desktop_(desktop),
      events_(std::make_shared<Events>()),
      page_answers_(std::move(page_answers)) {
  plugins_.reserve(plugins.size() + 1);
  plugins_.push_back(make_event_plugin());
  for (auto& plugin : plugins) plugins_.push_back(std::move(plugin));
}

void Invoker::invoke(Request request) const {
  try {
    // Only the embedded page reaches the program: a remote page is refused every command.
    if (!request.origin.local) {
      return request.reject(texts::outside_page_refused(request.command));
    }
    route(request);
  } catch (...) {
    // Whatever a command body or plugin throws answers this one request; the program goes on.
    // A request that a task took over is answered by the task.
    request.reject_current_exception();
  }
}

void Invoker::route(Request& request) const {
  std::string_view name = request.command;
  if (name.starts_with(texts::kPluginPrefix)) {
    const std::string& label = request.window ? request.window->label() : std::string();
    auto grant = authorize(capability(), name, label, request.origin);
    if (!grant) return request.reject(texts::not_allowed_by_acl(name));
    std::string_view rest = name.substr(texts::kPluginPrefix.size());
    auto bar = rest.find('|');
    std::string_view family = rest.substr(0, bar);
    std::string_view command = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
    PluginServices services{context_, desktop_, *events_};
    for (const auto& plugin : plugins_) {
      if (plugin->name() == family) {
        if (plugin->invoke(command, request, *grant, services)) return;
        break;
      }
    }
    return request.reject(texts::command_not_found(name));
  }
  if (handler_ && handler_(request)) return;
  request.reject(texts::command_not_found(request.command));
}

Builder::Builder() {
  // The shell's own families come first; the program registers its plugins after them.
  for (auto& plugin : core_plugins()) plugins_.push_back(std::move(plugin));
}

Builder& Builder::plugin(std::shared_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::page_answers(PageAnswers answers) {
  page_answers_ = std::move(answers);
  return *this;
}

std::expected<void, std::string> Builder::run(AppContext context, Frontend& frontend) {
  Invoker invoker(handler_, plugins_, context, frontend.desktop(), page_answers_);
  return frontend.run(context, invoker);
}

}  // namespace tarnwick::shell
