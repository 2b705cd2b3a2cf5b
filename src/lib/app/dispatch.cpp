#include "app/dispatch.hpp"

#include <memory>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/answer.hpp"
#include "commands/downloads.hpp"
#include "commands/game_files.hpp"
#include "commands/mods.hpp"
#include "commands/profiles.hpp"
#include "commands/records.hpp"
#include "commands/smapi.hpp"
#include "commands/state_store.hpp"
#include "shell/args.hpp"
#include "shell/in_order.hpp"
#include "shell/runtime.hpp"

namespace tarnwick {
namespace {

using shell::Request;
namespace args = shell::args;

// The record kinds of the program's commands.
args::Key<AppState> state_arg(std::string_view name) { return {name, app_state_from_json_value}; }
args::Key<ModRef> mod_ref_arg(std::string_view name) { return {name, mod_ref_from_json_value}; }

// Reads the arguments in order, calls the body on this thread and answers.
template <class Body, class... T>
void run_inline(Request& request, Body body, args::Key<T>... keys) {
  auto values = args::read_all(request, args::kProgramCommands, keys...);
  if (!values) return request.reject(std::move(values.error()));
  answer(request, std::apply(body, std::move(*values)));
}

// Moves the request into a task given to `spawn`, which reads the arguments there, runs the
// body and answers when the body ends. A body that reports progress gets the emitting function
// of the calling window first.
template <class Spawn, class Body, class... T>
void run_off_thread(Spawn spawn, Request& request, Body body, args::Key<T>... keys) {
  spawn([request = std::move(request), body, keys...]() mutable {
    try {
      auto values = args::read_all(request, args::kProgramCommands, keys...);
      if (!values) return request.reject(std::move(values.error()));
      if constexpr (std::is_invocable_v<Body, const EmitEvent&, T...>) {
        const EmitEvent emit = [window = request.window](std::string_view event,
                                                         std::string payload) {
          return window->emit(event, std::move(payload));
        };
        answer(request, std::apply([&](auto&&... a) { return body(emit, std::move(a)...); },
                                   std::move(*values)));
      } else {
        answer(request, std::apply(body, std::move(*values)));
      }
    } catch (...) {
      // A throw in the task answers its request with the error text.
      request.reject_current_exception();
    }
  });
}

using Services = const CommandServices&;

// A task on the runtime's workers: it runs beside everything else.
template <class Body, class... T>
void run_task(Services s, Request& request, Body body, args::Key<T>... keys) {
  run_off_thread([&](auto task) { s.runtime.spawn_task(std::move(task)); }, request, body, keys...);
}

// A task of the one ordered queue: commands on the program folder and the state take their
// turns in the order of their requests, off the user-interface thread.
template <class Body, class... T>
void run_in_order(Services s, Request& request, Body body, args::Key<T>... keys) {
  run_off_thread([&](auto task) { s.in_order.spawn_in_order(std::move(task)); }, request, body,
                 keys...);
}

// A command body that works on the state store, as a body of the other commands: the store
// comes first, kept alive by the tasks that run the body.
template <class Body>
struct OnStore {
  std::shared_ptr<StateStore> store;
  Body body;
  template <class... A>
  auto operator()(A&&... a) const
      -> decltype(body(std::declval<StateStore&>(), std::forward<A>(a)...)) {
    return body(*store, std::forward<A>(a)...);
  }
};

template <class Body>
OnStore<Body> on(Services s, Body body) {
  return {s.store, body};
}

struct Command {
  std::string_view name;
  void (*handle)(Services, Request&);
};

// The program's own commands. Names are matched byte for byte. Those on the program folder run
// in order; the downloads beside them, each ending in its own turn on the state.
constexpr Command kCommands[] = {
    {"load_profiles", [](Services s, Request& r) { run_in_order(s, r, on(s, load_profiles)); }},
    {"save_state_cmd",
     [](Services s, Request& r) { run_in_order(s, r, on(s, save_state_cmd), state_arg("state")); }},
    {"create_profile",
     [](Services s, Request& r) { run_in_order(s, r, on(s, create_profile), args::text("name")); }},
    {"rename_profile",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, rename_profile), args::text("profileId"), args::text("newName"));
     }},
    {"delete_profile",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, delete_profile), args::text("profileId"));
     }},
    {"switch_profile",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, switch_profile), args::text("profileId"));
     }},
    {"import_profile",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, import_profile), args::text("profileJson"));
     }},
    {"export_profile_config",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, export_profile_config), args::text("profileId"));
     }},
    {"get_profile_mods_dir",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, get_profile_mods_dir), args::text("profileId"));
     }},
    {"get_game_mods_dir", [](Services, Request& r) { run_inline(r, get_game_mods_dir); }},
    {"get_stardew_mods_dir", [](Services, Request& r) { run_inline(r, get_stardew_mods_dir); }},
    {"read_config_file",
     [](Services, Request& r) { run_inline(r, read_config_file, args::text("path")); }},
    {"write_config_file",
     [](Services, Request& r) {
       run_inline(r, write_config_file, args::text("path"), args::text("content"));
     }},
    {"compute_file_hash",
     [](Services, Request& r) { run_inline(r, compute_file_hash, args::text("path")); }},
    {"install_mod_to_profile",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, install_mod_to_profile), args::text("profileId"),
                    args::text("fileName"), args::bytes("modBytes"), mod_ref_arg("modRef"));
     }},
    {"register_mod_with_profile",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, register_mod_with_profile), args::text("profileId"),
                    mod_ref_arg("modRef"));
     }},
    {"remove_mod_from_profile",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, remove_mod_from_profile), args::text("profileId"),
                    args::text("modHash"));
     }},
    {"is_mod_file_present",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, is_mod_file_present), args::text("profileId"),
                    args::text("fileName"), args::text("expectedHash"));
     }},
    {"detect_smapi", [](Services, Request& r) { run_inline(r, detect_smapi); }},
    {"install_smapi",
     [](Services s, Request& r) {
       run_in_order(s, r, on(s, install_smapi), args::bytes("zipBytes"));
     }},
    {"download_mod_to_profile",
     [](Services s, Request& r) {
       run_task(s, r, on(s, download_mod_to_profile), args::text("profileId"), args::text("url"),
                args::text("fileName"), mod_ref_arg("modRef"));
     }},
    {"download_and_install_smapi",
     [](Services s, Request& r) {
       run_task(s, r, on(s, download_and_install_smapi), args::text("url"));
     }},
};

}  // namespace

bool dispatch_command(const CommandServices& services, Request& request) {
  for (const Command& command : kCommands) {
    if (command.name == request.command) {
      command.handle(services, request);
      return true;
    }
  }
  return false;
}

}  // namespace tarnwick
