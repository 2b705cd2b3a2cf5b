// One web view's side of the command bridge: the page's messages become requests for the
// invoker; answers and events go back to the page on the user-interface thread.
#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/answer_delta.hpp"
#include "shell/send_queue.hpp"
#include "shell/shell.hpp"

namespace tarnwick::shell::gtk {

// The channel's name: the page posts to window.webkit.messageHandlers.<name>.
inline constexpr const char* kChannel = "tarnwick";

// Lives as long as the process: closing the window ends the process.
class PageBridge {
 public:
  // A user content manager that runs the page script first in the embedded page's top
  // document (and in no other document) and hands the page's messages to `invoker` as
  // requests from the window `label`. `own_requests`, when set, sees the embedded page's
  // requests first and keeps those it answers.
  PageBridge(const Invoker& invoker, std::string label,
             std::function<bool(Request&)> own_requests = {});
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  WebKitUserContentManager* content_manager() const { return manager_; }
  // The web view that uses the content manager, once it exists.
  void attach(WebKitWebView* view);

  // Which page load the view shows; a new page gets new calls and listeners.
  std::uint64_t current_load() const { return load_; }
  void page_replaced();
  // The new page's document and files have loaded.
  void page_loaded();

  using Delivery = SendQueue::Delivery;

  // Hands one message (JSON text) to the page of load `load`, on the user-interface thread;
  // dropped when the view has loaded another page since. Messages reach the page in the
  // order they were sent: answers at once, events with the others of their frame, each
  // delivery as one call of the page's receiver.
  void send(std::string message, std::uint64_t load, Delivery delivery = Delivery::now);
  // Sends the answer of call `id_json` with the result `value` as `send` does; a result with a
  // list that the page keeps goes as a change against the list this page was last sent
  // (AnswerDelta).
  void send_answer(std::string_view id_json, ResultJson value, std::uint64_t load);
  // Takes one message of the page script: its channel secret, then the request (see
  // read_request). A message without the secret is dropped unanswered; one that is no request
  // is answered with the reason.
  void receive(std::string_view message) noexcept;

 private:
  const Invoker& invoker_;
  std::string label_;
  std::function<bool(Request&)> own_requests_;
  std::shared_ptr<Window> window_;
  std::string secret_;  // before every message of the bridge script
  void take_request(std::string_view message);
  // Answers the call that `message` names (or none) with the error `reason`.
  void refuse(std::string_view message, const std::string& reason);
  // Hands the queued messages of the current page to it; on the user-interface thread.
  void flush();
  // Arranges the delivery that a push asked for.
  void arrange(SendQueue::Action action);
  // A main-loop callback: tells the queue which scheduled flush began, then flushes.
  template <void (SendQueue::*started)()>
  static gboolean scheduled_flush(gpointer bridge);

  std::atomic<std::uint64_t> load_ = 0;
  SendQueue queue_;
  std::mutex delta_mutex_;
  AnswerDelta delta_;
  WebKitUserContentManager* manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace tarnwick::shell::gtk
