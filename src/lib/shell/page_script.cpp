/*
 * Builds the text that crosses between native code and the page: the bridge script bound to the
 * backend's post function, the list handed to its receiver, and the answer and event messages in
 * that list. Calls leave the script as JSON carrying a numeric id. The native side reads that id
 * from the message's leading text and echoes it in an answer built by answer_message. The script's
 * pending map then matches the answer to its promise.
 */
#include "shell/page_script.hpp"

#include <cstdint>

#include "base/json_scan.hpp"

namespace tarnwick::shell {
namespace {

// An unnamed function expression that page_script calls with the post function. A second run in
// the same window returns early because window.tarnwick already exists. Call ids and handler ids
// share one counter.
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

  // The page's function that makes a short answer whole (expandShortAnswers); until the page
  // gives it, short answers wait here in order, each with its call.
  let expand = null;
  const waiting = [];

  function expandShortAnswers(fn) {
    expand = fn;
    for (const [short, call] of waiting.splice(0)) guarded(() => settleShort(short, call));
  }

  // Made whole even for a call that is no longer waiting: the next short answer builds on it.
  function settleShort(short, call) {
    const value = expand(short);
    if (call) call.resolve(value);
  }

  function receive(message) {
    if ("handler" in message) {
      const handler = handlers.get(message.handler);
      if (handler) handler(message.event);
      return;
    }
    const call = pending.get(message.id);
    pending.delete(message.id);
    if ("short" in message) {
      if (expand) settleShort(message.short, call);
      else waiting.push([message.short, call]);
    } else if (!call) {
      return;
    } else if ("ok" in message) {
      call.resolve(message.ok);
    } else {
      call.reject(message.err);
    }
  }

  // Runs `step`; a throw is reported afterwards, so that it keeps no later step from running.
  function guarded(step) {
    try {
      step();
    } catch (error) {
      setTimeout(() => {
        throw error;
      });
    }
  }

  // The native side hands its messages over as one JSON text of a list, in order: a handler
  // that throws does not keep the later messages from their handlers.
  function receiveAll(text) {
    for (const message of JSON.parse(text)) guarded(() => receive(message));
  }

  Object.defineProperty(window, "__tarnwick_receive", { value: receiveAll });
  Object.defineProperty(window, "tarnwick", {
    value: Object.freeze({ invoke, listen, unlisten, expandShortAnswers }),
    enumerable: true,
  });
}))js";

}  // namespace

std::string page_script(std::string_view post_function) {
  // Gives "(function (post) {...})(" followed by the post function and ");", so the script runs as
  // soon as it is evaluated.
  return std::string(kScript) + "(" + std::string(post_function) + ");\n";
}

std::string page_messages_json(std::vector<std::string> messages_json) {
  if (messages_json.size() == 1) {
    // A lone message, often a whole state, becomes the list in its own buffer.
    std::string text = std::move(messages_json.front());
    text.insert(text.begin(), '[');
    text.push_back(']');
    return text;
  }
  // Two bytes for the brackets, plus one per message for a comma, which is one more than needed,
  // so the reserve is never short. Three messages of 5, 6 and 7 bytes reserve 23 and use 22.
  std::size_t size = 2;
  for (const std::string& message : messages_json) size += message.size() + 1;
  std::string text;
  text.reserve(size);
  text += '[';
  for (const std::string& message : messages_json) {
    // An empty list yields "[]". After the first message the text is longer than the bracket
    // alone, so each later message is preceded by a comma.
    if (text.size() > 1) text += ',';
    text += message;
  }
  text += ']';
  return text;
}

std::optional<std::string> leading_call_id(std::string_view message) {
  constexpr std::string_view kStart = "{\"id\":";
  if (!message.starts_with(kStart)) return std::nullopt;
  message.remove_prefix(kStart.size());
  // The bridge script's ids are whole numbers of at most 16 digits.
  constexpr std::size_t kMaxDigits = 16;
  // Scanning at most 17 characters bounds the work on a long message. Seventeen digits, digits
  // that run to the end, or anything but a comma after them leave the id unread. For
  // {"id":12,"cmd":...} the result is "12".
  const std::size_t digits = json_scan::digits_end(message.substr(0, kMaxDigits + 1), 0);
  if (digits == 0 || digits > kMaxDigits || digits == message.size() || message[digits] != ',') {
    return std::nullopt;
  }
  return std::string(message.substr(0, digits));
}

// The id and the value are inserted as given, so each must already be JSON text, such as the id
// leading_call_id returns.
std::string answer_message(std::string_view id_json, bool ok, std::string_view value_json) {
  return "{\"id\":" + std::string(id_json) + (ok ? ",\"ok\":" : ",\"err\":") +
         std::string(value_json) + "}";
}

std::string event_message(std::uint64_t handler, std::string_view event_json) {
  return "{\"handler\":" + std::to_string(handler) + ",\"event\":" + std::string(event_json) + "}";
}

}  // namespace tarnwick::shell
