// The event plugin: "plugin:event|listen", "unlisten", "emit" and "emit_to", with which pages
// register their handlers for events and send events to each other.
#include <expected>

#include "base/json_value_text.hpp"
#include "shell/args.hpp"
#include "shell/events.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell {
namespace {

using nlohmann::json;

// A label, or {"kind": "Any" | "AnyLabel" | "App" | "Window" | "Webview" |
// "WebviewWindow", "label": ...}.
std::expected<EventTarget, std::string> read_target(const json& value) {
  using Kind = EventTarget::Kind;
  // A bare string is taken as an AnyLabel target with that label, so "main" gives {any_label,
  // "main"}.
  if (value.is_string()) return EventTarget{Kind::any_label, value.get<std::string>()};
  // find is called only on an object. For any other value, kind is set to end() so that the check
  // below fails without touching that value.
  auto kind = value.is_object() ? value.find("kind") : value.end();
  if (!value.is_object() || kind == value.end() || !kind->is_string()) {
    // Numbers, arrays, null and objects without a string "kind" all end here.
    return std::unexpected(invalid_type(describe_json_value(value), texts::kExpectedEventTarget));
  }
  static const std::pair<std::string_view, Kind> kKinds[] = {
      {"Any", Kind::any},         {"AnyLabel", Kind::any_label},
      {"App", Kind::app},         {"Window", Kind::window},
      {"Webview", Kind::webview}, {"WebviewWindow", Kind::webview_window},
  };
  // The kinds are matched by exact, case-sensitive name. A name missing from the table falls
  // through to the error after the loop.
  for (const auto& [name, k] : kKinds) {
    if (*kind != name) continue;
    // Any and App carry no label, and a "label" field is ignored for them, so {"kind": "App",
    // "label": "x"} gives {app, ""}.
    if (k == Kind::any || k == Kind::app) return EventTarget{k, ""};
    auto label = value.find("label");
    if (label == value.end() || !label->is_string()) {
      // The four other kinds need a string label.
      return std::unexpected("missing field `label`");
    }
    return EventTarget{k, label->get<std::string>()};
  }
  return std::unexpected("unknown variant `" + kind->get<std::string>() + "`");
}

// Reads the argument `name` through read_target, so a bad target is reported like any other
// argument error.
args::Key<EventTarget> target_arg(std::string_view name) { return {name, read_target}; }

// The payload as JSON text; a missing payload is null, one nested too deeply an error.
std::expected<std::string, std::string> payload_of(const Request& request) {
  auto value = args::lookup(request, "payload");
  // Non-UTF-8 text is replaced rather than thrown on, so a payload never fails to serialise.
  if (value) return (*value)->dump(-1, ' ', false, json::error_handler_t::replace);
  // Only a payload nested too deeply rejects the call. Any other lookup failure, such as a missing
  // key, sends null.
  if (value.error() == texts::kNestedTooDeep) {
    return std::unexpected(args::invalid(request, args::kEvents, "payload", value.error()));
  }
  return std::string("null");
}

void listen(Events& events, Request& request) {
  // All three arguments are read before anything is registered, so any bad one rejects the request
  // and leaves the events untouched.
  auto values = args::read_all(request, args::kEvents, args::text("event"), target_arg("target"),
                               args::u64("handler"));
  if (!values) return request.reject(std::move(values.error()));
  auto& [event, target, handler] = *values;
  // A request that comes from no window registers under an empty label.
  const std::string& window = request.window ? request.window->label() : std::string();
  std::uint32_t id = events.listen(window, std::move(event), std::move(target), handler);
  // The page gets the id as text, and later passes it back to unlisten as "eventId".
  request.resolve(std::to_string(id));
}

void unlisten(Events& events, Request& request) {
  auto values = args::read_all(request, args::kEvents, args::text("event"), args::u32("eventId"));
  if (!values) return request.reject(std::move(values.error()));
  auto& [event, id] = *values;
  // The answer is null whether or not the id was registered.
  events.unlisten(event, id);
  request.resolve("null");
}

void emit(Events& events, Request& request) {
  auto event = args::read(request, args::kEvents, args::text("event"));
  if (!event) return request.reject(std::move(event.error()));
  auto payload = payload_of(request);
  if (!payload) return request.reject(std::move(payload.error()));
  // Without a target, the event goes to whatever Events does for an untargeted emit.
  events.emit(*event, std::move(*payload));
  request.resolve("null");
}

void emit_to(Events& events, Request& request) {
  // The target is read before the event, so a bad target is the error reported when both are
  // wrong.
  auto values = args::read_all(request, args::kEvents, target_arg("target"), args::text("event"));
  if (!values) return request.reject(std::move(values.error()));
  auto& [target, event] = *values;
  auto payload = payload_of(request);
  if (!payload) return request.reject(std::move(payload.error()));
  events.emit(event, std::move(*payload), target);
  request.resolve("null");
}

class EventPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "event"; }

  bool invoke(std::string_view command, Request& request, const Grant&,
              const PluginServices& services) override {
    // The comma operator runs the handler, which answers the request itself, and then yields true.
    // False means the command is not this plugin's.
    if (command == "listen") return listen(services.events, request), true;
    if (command == "unlisten") return unlisten(services.events, request), true;
    if (command == "emit") return emit(services.events, request), true;
    if (command == "emit_to") return emit_to(services.events, request), true;
    return false;
  }
};

}  // namespace

std::shared_ptr<Plugin> make_event_plugin() { return std::make_shared<EventPlugin>(); }

}  // namespace tarnwick::shell
