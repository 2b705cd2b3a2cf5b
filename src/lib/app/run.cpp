#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <variant>

#include "app/allocation.hpp"
#include "app/dispatch.hpp"
#include "app/state_answer.hpp"
#include "app/texts.hpp"
#include "commands/paths.hpp"
#include "commands/recovery.hpp"
#include "commands/state_store.hpp"
#include "platform/platform.hpp"
#include "shell/assets.hpp"
#include "shell/plugins/plugins.hpp"

namespace tarnwick {
namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

void report(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

}  // namespace

shell::AppContext app_context(shell::EmbeddedFiles assets) {
  return shell::build_app_context(assets);
}

int run_with(shell::Frontend& frontend, shell::AppContext (*build)(shell::EmbeddedFiles)) {
  // The queues that the commands and the HTTP plugin give their tasks to. Made first, they go
  // last: once the front end has ended and everything that gives them tasks is gone, each waits
  // for its tasks to end, so that no thread ends while the process exits.
  shell::TaskRuntime runtime;
  shell::InOrder in_order;
  auto store = std::make_shared<StateStore>(app_data_dir());
  // The page asks for the state first; it is read while the window and its page start.
  StateStore::preload(store);
  shell::Builder builder;
  builder.plugin(shell::make_opener_plugin(/*open_with_links_script=*/true))
      .plugin(shell::make_dialog_plugin())
      .plugin(shell::make_fs_plugin())
      .plugin(shell::make_http_plugin())
      .plugin(shell::make_shell_plugin())
      .invoke_handler([services = CommandServices{store, runtime, in_order}](
                          shell::Request& request) { return dispatch_command(services, request); })
      .page_answers({.first = [store]() -> std::optional<shell::ResultJson> {
        if (auto seed = store->take_seed()) return state_result(std::move(*seed));
        return std::nullopt;
      }});

  // The thread's one result: the context, or the error that ended building it.
  std::optional<std::variant<shell::AppContext, std::exception_ptr>> outcome;
  shell::EmbeddedFiles assets = shell::embedded_files();
  auto started = platform::run_on_thread(kContextStackSize, texts::kContextThreadName, [&] {
    try {
      outcome.emplace(build(assets));
    } catch (const std::bad_alloc& error) {
      // Running out of memory is not a failure to build: the process ends at once, saying
      // how much was asked for. The report builds no text: there may be no memory for one.
      if (auto size = failed_request_size(error)) {
        std::fprintf(stderr, texts::kContextOutOfMemoryFormat, *size);
      } else {
        report(texts::kContextOutOfMemory);
      }
      std::abort();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "thread '%s' failed: %s\n", texts::kContextThreadName, error.what());
      outcome.emplace(std::current_exception());
    } catch (...) {
      std::fprintf(stderr, "thread '%s' failed\n", texts::kContextThreadName);
      outcome.emplace(std::current_exception());
    }
  });
  if (!started) {
    report(std::string(texts::kThreadStartFailed) + ": " + started.error());
    return 101;
  }
  if (!outcome || !std::holds_alternative<shell::AppContext>(*outcome)) {
    report(texts::kContextFailed);
    return 101;
  }

  recover_at_start(*store);
  auto ran = builder.run(std::move(std::get<shell::AppContext>(*outcome)), frontend);
  if (!ran) {
    report(std::string(texts::kRunFailed) + ": " + ran.error());
    return 101;
  }
  return 0;
}

int run(shell::Frontend& frontend) { return run_with(frontend, app_context); }

}  // namespace tarnwick
