// Events between the native side and the pages: the listeners that pages registered (through
// the event plugin), and delivery of an event to each listener of it. Shared by every thread;
// guarded by a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/request.hpp"

namespace tarnwick::shell {

// Whom an event is sent to, or which events a listener wants: any, or one label.
struct EventTarget {
  enum class Kind { any, any_label, app, window, webview, webview_window };
  Kind kind = Kind::any;
  std::string label;
};

// A page that receives events; each web-view backend implements it.
class PageSink {
 public:
  virtual ~PageSink() = default;
  // Calls the page's handler `handler` with `event_json` ({"event", "id", "payload"}).
  // Callable from any thread; the backend delivers on the user-interface thread.
  virtual void deliver(std::uint64_t handler, std::string event_json) = 0;
};

class Events {
 public:
  // The page of the window `label` receives the events of its listeners through `sink`.
  void attach(const std::string& label, std::shared_ptr<PageSink> sink);

  // Registers the page's handler for `event` in the window `window`; gives the listener's id.
  std::uint32_t listen(const std::string& window, std::string event, EventTarget target,
                       std::uint64_t handler);
  void unlisten(std::string_view event, std::uint32_t id);
  // Drops every listener of the window's page (when it is replaced by another).
  void unlisten_window(std::string_view window);

  // Sends the event to every listener of it whose target accepts `to`. `payload` is JSON text.
  void emit(std::string_view event, std::string_view payload, const EventTarget& to = {});

 private:
  struct Listener {
    std::uint32_t id;
    std::string window;
    std::string event;
    EventTarget target;
    std::uint64_t handler;
  };

  std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::vector<Listener> listeners_;
  std::map<std::string, std::shared_ptr<PageSink>, std::less<>> sinks_;
};

}  // namespace tarnwick::shell
