/*
 * Builds the JavaScript bridge the page runs and the JSON texts that travel over it. page_script
 * turns kScript, a function expression, into a call with the backend's post function; the page
 * then posts call messages that start {"id":N,...}, from which leading_call_id takes the id. The
 * native side answers with answer_message or event_message texts, which page_messages_script hands
 * in batches to the page's receiver. Call ids and handler ids come from one counter in the page,
 * and an answer must repeat the call id text as it was read.
 */
#include "shell/page_script.hpp"

#include <cstdint>

namespace tarnwick::shell {
namespace {

// The guard makes a second injection into the same page do nothing, so the first instance's
// pending calls and handlers stay in use; defineProperty leaves both globals non-writable and
// non-configurable, so the page cannot replace them.
constexpr std::string_view kScript = R"js((function (post) {
  "use strict";
  if (window.tarnwick) return;

  let nextId = 1;
  const pending = new Map();   // call id -> { resolve, reject }
  const handlers = new Map();  // handler id -> the page's event handler
  const listeners = new Map(); // event id -> handler id

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      const message = { id, cmd };
      if (args instanceof ArrayBuffer) {
        message.bytes = Array.from(new Uint8Array(args));
      } else if (ArrayBuffer.isView(args)) {
        message.bytes = Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      } else {
        message.args = args;
      }
      post(JSON.stringify(message));
    });
  }

  async function listen(event, handler) {
    const handlerId = nextId++;
    handlers.set(handlerId, handler);
    let eventId;
    try {
      eventId = await invoke("plugin:event|listen", {
        event,
        target: { kind: "Any" },
        handler: handlerId,
      });
    } catch (error) {
      handlers.delete(handlerId);
      throw error;
    }
    listeners.set(eventId, handlerId);
    return () => unlisten(event, eventId);
  }

  // The handler is dropped at once; the native side is told afterwards.
  function unlisten(event, eventId) {
    handlers.delete(listeners.get(eventId));
    listeners.delete(eventId);
    return invoke("plugin:event|unlisten", { event, eventId });
  }

  function receive(message) {
    if ("handler" in message) {
      const handler = handlers.get(message.handler);
      if (handler) handler(message.event);
      return;
    }
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    if ("ok" in message) call.resolve(message.ok);
    else call.reject(message.err);
  }

  Object.defineProperty(window, "__tarnwick_receive", { value: receive });
  Object.defineProperty(window, "tarnwick", {
    value: Object.freeze({ invoke, listen, unlisten }),
    enumerable: true,
  });
}))js";

}  // namespace

std::string page_script(std::string_view post_function) {
  // kScript is already wrapped in parentheses, so appending the call runs it at once:
  // page_script("f") ends with "})(f);".
  return std::string(kScript) + "(" + std::string(post_function) + ");\n";
}

std::string page_messages_script(const std::vector<std::string>& messages_json) {
  // JSON text is a JavaScript expression, so each message goes in as it is.
  std::string script = "(function (receive) {\n";
  for (const std::string& message : messages_json) {
    // setTimeout rethrows the error on a later turn, so it still reaches the page's error
    // reporting while this loop goes on delivering the remaining messages.
    script += "try { receive(" + message + "); } catch (e) { setTimeout(() => { throw e; }); }\n";
  }
  // The receiver is looked up once per batch from the property the page script defines.
  script += "})(window." + std::string(kPageReceiver) + ");";
  return script;
}

std::optional<std::string> leading_call_id(std::string_view message) {
  constexpr std::string_view kStart = "{\"id\":";
  // Matches only the exact compact text JSON.stringify writes for {id, cmd}: id first, no spaces.
  if (!message.starts_with(kStart)) return std::nullopt;
  message.remove_prefix(kStart.size());
  std::size_t digits = 0;
  // At most 16 digits are taken: `{"id":12,"cmd":...}` gives "12", while `{"id":12}` or a 17-digit
  // id gives none, because the character after the digits is not a comma.
  while (digits < message.size() && digits < 16 && message[digits] >= '0' &&
         message[digits] <= '9') {
    ++digits;
  }
  if (digits == 0 || digits == message.size() || message[digits] != ',') return std::nullopt;
  return std::string(message.substr(0, digits));
}

// Values are spliced in unchecked, so value_json must already be JSON text: ("12", true, "null")
// gives {"id":12,"ok":null}.
std::string answer_message(std::string_view id_json, bool ok, std::string_view value_json) {
  return "{\"id\":" + std::string(id_json) + (ok ? ",\"ok\":" : ",\"err\":") +
         std::string(value_json) + "}";
}

// Handler 5 with event {"x":1} gives {"handler":5,"event":{"x":1}}, which the page routes by the
// handler key alone.
std::string event_message(std::uint64_t handler, std::string_view event_json) {
  return "{\"handler\":" + std::to_string(handler) + ",\"event\":" + std::string(event_json) + "}";
}

}  // namespace tarnwick::shell
