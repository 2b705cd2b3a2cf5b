/*
 * Keeps the pages' listeners and each window's sink under one mutex and delivers events. listen
 * stores a listener under a rising id, unlisten and unlisten_window drop listeners, and attach
 * sets or replaces a window's sink. emit matches listeners by event name and target and builds
 * each message under the lock, then calls the sinks after releasing it.
 */
#include "shell/events.hpp"

#include <algorithm>

#include "base/json_value_text.hpp"

namespace tarnwick::shell {
namespace {

// True when a listener that wants `wanted` receives an event sent to `to`.
bool accepts(const EventTarget& wanted, const EventTarget& to) {
  using Kind = EventTarget::Kind;
  // any on either side matches everything, and app matches only app. Other kinds compare labels
  // alone, so a listener wanting webview "x" receives an event sent to window "x".
  if (wanted.kind == Kind::any || to.kind == Kind::any) return true;
  if (wanted.kind == Kind::app || to.kind == Kind::app) return wanted.kind == to.kind;
  return wanted.label == to.label;
}

}  // namespace

void Events::attach(const std::string& label, std::shared_ptr<PageSink> sink) {
  std::lock_guard lock(mutex_);
  sinks_[label] = std::move(sink);
}

std::uint32_t Events::listen(const std::string& window, std::string event, EventTarget target,
                             std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  std::uint32_t id = next_id_++;
  listeners_.push_back({id, window, std::move(event), std::move(target), handler});
  return id;
}

void Events::unlisten(std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  // Both the id and the event must match; a wrong event name removes nothing.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

void Events::unlisten_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
}

void Events::emit(std::string_view event, std::string_view payload, const EventTarget& to) {
  struct Delivery {
    std::shared_ptr<PageSink> sink;
    std::uint64_t handler;
    std::string json;
  };
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    for (const Listener& listener : listeners_) {
      if (listener.event != event || !accepts(listener.target, to)) continue;
      auto sink = sinks_.find(listener.window);
      // A listener whose window has no attached sink is skipped silently.
      if (sink == sinks_.end()) continue;
      std::string json = "{\"event\":";
      append_json_string(json, event);
      json += ",\"id\":" + std::to_string(listener.id) + ",\"payload\":";
      // The payload is pasted in unescaped and must be JSON text. Example: event "ready", id 3 and
      // payload {} give {"event":"ready","id":3,"payload":{}}.
      json += payload;
      json += '}';
      deliveries.push_back({sink->second, listener.handler, std::move(json)});
    }
  }
  // Outside the lock: a sink may run the page's handler, which may register listeners.
  for (Delivery& delivery : deliveries) {
    delivery.sink->deliver(delivery.handler, std::move(delivery.json));
  }
}

}  // namespace tarnwick::shell
