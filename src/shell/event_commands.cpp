// The event commands that pages call: "plugin:event|listen", "unlisten", "emit", "emit_to".
#include <expected>
#include <limits>

#include "commands/records.hpp"
#include "commands/json_value_text.hpp"
#include "shell/args.hpp"
#include "shell/events.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell {
namespace {

using nlohmann::json;

// Every command handled here starts with this prefix; handle_event_command strips it before
// matching the rest.
constexpr std::string_view kPrefix = "plugin:event|";

// Builds the type error text, e.g. a number where a string is needed gives "invalid type: ", then
// describe_json_value's wording for it, then ", expected a string".
std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// Reads the key with `read`, which gives the value or the reason; errors are whole texts.
template <class Read>
auto arg(const Request& request, std::string_view key, Read read)
    -> std::expected<typename std::invoke_result_t<Read, const json&>::value_type, std::string> {
  // Both a failed lookup and a failed read are wrapped by texts::invalid_args with the key and
  // command, so the reject text always names the argument that failed.
  auto value = lookup_arg(request, key);
  if (!value) return std::unexpected(texts::invalid_args(key, request.command, value.error()));
  auto result = read(**value);
  if (!result) return std::unexpected(texts::invalid_args(key, request.command, result.error()));
  return std::move(*result);
}

// Only JSON strings pass; a number or null is refused rather than converted.
std::expected<std::string, std::string> read_text(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

template <class N>
std::expected<N, std::string> read_unsigned(const json& value) {
  // Only widths of 4 and 8 bytes are used here, so the message names either "u32" or "u64".
  std::string_view expected = sizeof(N) == 4 ? "u32" : "u64";
  if (!value.is_number_integer()) return std::unexpected(invalid_type(value, expected));
  // A negative integer is not unsigned and fails here, as does one above the maximum: -1 or
  // 4294967296 read as u32 gives "invalid value: integer `4294967296`, expected u32", while 1.5
  // has already failed as an invalid type.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<N>::max()) {
    return static_cast<N>(value.get<std::uint64_t>());
  }
  return std::unexpected("invalid value: integer `" + value.dump() + "`, expected " +
                         std::string(expected));
}

// A label, or {"kind": "Any" | "AnyLabel" | "App" | "Window" | "Webview" |
// "WebviewWindow", "label": ...}.
std::expected<EventTarget, std::string> read_target(const json& value) {
  using Kind = EventTarget::Kind;
  // A bare string such as "main" stands for AnyLabel with that label.
  if (value.is_string()) return EventTarget{Kind::any_label, value.get<std::string>()};
  auto kind = value.is_object() ? value.find("kind") : value.end();
  if (!value.is_object() || kind == value.end() || !kind->is_string()) {
    return std::unexpected(invalid_type(value, "an event target"));
  }
  static const std::pair<std::string_view, Kind> kKinds[] = {
      {"Any", Kind::any},         {"AnyLabel", Kind::any_label},
      {"App", Kind::app},         {"Window", Kind::window},
      {"Webview", Kind::webview}, {"WebviewWindow", Kind::webview_window},
  };
  for (const auto& [name, k] : kKinds) {
    if (*kind != name) continue;
    // "Any" and "App" carry no label and any "label" given is ignored; the other four kinds need a
    // string label.
    if (k == Kind::any || k == Kind::app) return EventTarget{k, ""};
    auto label = value.find("label");
    if (label == value.end() || !label->is_string()) {
      return std::unexpected("missing field `label`");
    }
    return EventTarget{k, label->get<std::string>()};
  }
  // Kinds are compared case-sensitively, so "window" ends here as "unknown variant `window`".
  return std::unexpected("unknown variant `" + kind->get<std::string>() + "`");
}

// The payload as JSON text; a missing payload is null, one nested too deeply an error.
std::expected<std::string, std::string> payload_of(const Request& request) {
  auto value = lookup_arg(request, "payload");
  // Compact JSON without ASCII escaping; invalid UTF-8 in strings is replaced instead of making
  // dump throw.
  if (value) return (*value)->dump(-1, ' ', false, json::error_handler_t::replace);
  // Only the nesting error is reported; any other lookup failure, a bytes body included, counts as
  // no payload and becomes null.
  if (value.error() == texts::kNestedTooDeep) {
    return std::unexpected(texts::invalid_args("payload", request.command, value.error()));
  }
  return std::string("null");
}

// True when the argument was read; else answers the request with its error.
template <class T>
bool read_or_reject(Request& request, const std::expected<T, std::string>& value) {
  // Each caller returns on the first false, so a request is rejected at most once.
  if (!value) request.reject(value.error());
  return value.has_value();
}

void listen(Events& events, Request& request) {
  // Arguments are read in the order event, target, handler, and the first bad one rejects the
  // request, so only that one is reported.
  auto event = arg(request, "event", read_text);
  if (!read_or_reject(request, event)) return;
  auto target = arg(request, "target", read_target);
  if (!read_or_reject(request, target)) return;
  auto handler = arg(request, "handler", read_unsigned<std::uint64_t>);
  if (!read_or_reject(request, handler)) return;
  // A request with no window registers its listener under an empty label.
  const std::string& window = request.window ? request.window->label() : std::string();
  std::uint32_t id = events.listen(window, std::move(*event), std::move(*target), *handler);
  // The listener id is answered as the number's JSON text; the page script keeps it to find its
  // handler and sends it back to unlisten.
  request.resolve(std::to_string(id));
}

void unlisten(Events& events, Request& request) {
  auto event = arg(request, "event", read_text);
  if (!read_or_reject(request, event)) return;
  // Read as u32, matching the 32-bit id that listen answers.
  auto id = arg(request, "eventId", read_unsigned<std::uint32_t>);
  if (!read_or_reject(request, id)) return;
  events.unlisten(*event, *id);
  request.resolve("null");
}

void emit(Events& events, Request& request) {
  auto event = arg(request, "event", read_text);
  if (!read_or_reject(request, event)) return;
  // A missing payload is no error: the event goes out with null.
  auto payload = payload_of(request);
  if (!read_or_reject(request, payload)) return;
  events.emit(*event, std::move(*payload));
  request.resolve("null");
}

void emit_to(Events& events, Request& request) {
  // The target is read before the event, so a bad target is what gets reported even when the event
  // is also bad.
  auto target = arg(request, "target", read_target);
  if (!read_or_reject(request, target)) return;
  auto event = arg(request, "event", read_text);
  if (!read_or_reject(request, event)) return;
  auto payload = payload_of(request);
  if (!read_or_reject(request, payload)) return;
  events.emit(*event, std::move(*payload), *target);
  request.resolve("null");
}

}  // namespace

// Returns false when the command is not one of the four, leaving it to other handlers; true means
// the request has already been resolved or rejected.
bool handle_event_command(Events& events, Request& request) {
  std::string_view name = request.command;
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  // The comma expression runs the handler, then yields true.
  if (name == "listen") return listen(events, request), true;
  if (name == "unlisten") return unlisten(events, request), true;
  if (name == "emit") return emit(events, request), true;
  if (name == "emit_to") return emit_to(events, request), true;
  return false;
}

}  // namespace tarnwick::shell
