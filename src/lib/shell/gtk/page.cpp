#include "shell/gtk/page.hpp"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "shell/failure_text.hpp"
#include "shell/gtk/scheme.hpp"
#include "shell/gtk/ui_thread.hpp"
#include "shell/navigation.hpp"
#include "shell/page_script.hpp"
#include "shell/request_reader.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell::gtk {

using nlohmann::json;

namespace {

class PageResponder final : public Responder {
 public:
  PageResponder(PageBridge& bridge, std::string id)
      : bridge_(bridge), id_(std::move(id)), load_(bridge.current_load()) {}
  void resolve(std::string json_text) override {
    bridge_.send_answer(id_, {std::move(json_text), std::nullopt}, load_);
  }
  void resolve_result(ResultJson result) override {
    bridge_.send_answer(id_, std::move(result), load_);
  }
  void reject(json error) override {
    std::string text = error.dump(-1, ' ', false, json::error_handler_t::replace);
    bridge_.send(answer_message(id_, false, text), load_);
  }

 private:
  PageBridge& bridge_;
  std::string id_;
  std::uint64_t load_;  // the page that asked
};

class PageWindow final : public Window {
 public:
  PageWindow(Events& events, std::string label) : events_(events), label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  // Reaches every page that listens for the event.
  std::expected<void, std::string> emit(std::string_view event, std::string payload) override {
    events_.emit(event, payload);
    return {};
  }

 private:
  Events& events_;
  std::string label_;
};

class PageEvents final : public PageSink {
 public:
  explicit PageEvents(PageBridge& bridge) : bridge_(bridge) {}
  void deliver(std::uint64_t handler, std::string event_json) override {
    bridge_.send(event_message(handler, event_json), bridge_.current_load(),
                 PageBridge::Delivery::frame);
  }

 private:
  PageBridge& bridge_;
};

Origin origin_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  std::string_view address = uri ? uri : "";
  if (is_page_address(address, kOrigin)) return Origin{};
  return Origin{false, std::string(address)};
}

// A secret of this run that the bridge script puts before each message. Only the script knows
// it, and only the embedded page's top document runs the script: a message from any other
// document (a frame, a page that got past the navigation policy) lacks it and is dropped.
std::string make_channel_secret() {
  std::random_device random;
  std::string secret;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    secret += part;
  }
  return secret + ":";
}

// Adds `source` to `manager` for the top document of the embedded page only.
void add_page_only_script(WebKitUserContentManager* manager, const std::string& source) {
  const std::string pattern = std::string(kOrigin) + "/*";
  const char* const allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  static_cast<PageBridge*>(data)->receive(text);  // answers even what it cannot read
  g_free(text);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* bridge = static_cast<PageBridge*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) bridge->page_replaced();
  if (event == WEBKIT_LOAD_FINISHED) bridge->page_loaded();
}

}  // namespace

PageBridge::PageBridge(const Invoker& invoker, std::string label,
                       std::function<bool(Request&)> own_requests)
    : invoker_(invoker),
      label_(label),
      own_requests_(std::move(own_requests)),
      window_(std::make_shared<PageWindow>(invoker.events(), label)),
      secret_(make_channel_secret()) {
  invoker.events().attach(label, std::make_shared<PageEvents>(*this));
  manager_ = webkit_user_content_manager_new();
  std::string post = "(m) => window.webkit.messageHandlers." + std::string(kChannel) +
                     ".postMessage(" + json(secret_).dump() + " + m)";
  add_page_only_script(manager_, page_script(post));
  // The plugins' own page scripts run after the bridge, before the page's scripts.
  for (const auto& plugin : invoker.plugins()) {
    std::string_view text = plugin->page_script();
    if (!text.empty()) add_page_only_script(manager_, std::string(text));
  }
  std::string signal = std::string("script-message-received::") + kChannel;
  g_signal_connect(manager_, signal.c_str(), G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(manager_, kChannel);
}

void PageBridge::attach(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void PageBridge::page_replaced() {
  ++load_;
  invoker_.events().unlisten_window(label_);
}

void PageBridge::page_loaded() {
  // The page's script has its files and is about to run: the answer it will ask for first is
  // sent now, while the page starts, and that answer then refers to this copy. An answer to no
  // call: the page keeps it only as the copy later answers build on.
  if (!view_ || !origin_of(view_).local) return;
  if (auto first = invoker_.first_answer()) send_answer("null", std::move(*first), load_);
}

namespace {

// The messages as the argument of the page's fixed delivery function. The text is handed over
// without a copy: an answer can be megabytes.
GVariant* delivery_arguments(std::string text) {
  GVariant* value;
  // A GVariant text must be UTF-8; what the page is sent always is, so this only guards.
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
    auto* owned = new std::string(std::move(text));
    // The bytes end with the text's terminating zero, as a GVariant string's must.
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->c_str(), owned->size() + 1,
        [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    value = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
    g_bytes_unref(bytes);
  } else {
    value =
        g_variant_new_take_string(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  }
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, std::string(kPageDeliveryArgument).c_str(), value);
  return g_variant_dict_end(&arguments);
}

}  // namespace

template <void (SendQueue::*started)()>
gboolean PageBridge::scheduled_flush(gpointer data) {
  auto* bridge = static_cast<PageBridge*>(data);
  (bridge->queue_.*started)();
  bridge->flush();
  return G_SOURCE_REMOVE;
}

void PageBridge::send(std::string message, std::uint64_t load, Delivery delivery) {
  const bool on_ui = std::this_thread::get_id() == ui_thread_id;
  arrange(queue_.push(load, std::move(message), delivery, on_ui));
}

void PageBridge::send_answer(std::string_view id_json, ResultJson value, std::uint64_t load) {
  const bool on_ui = std::this_thread::get_id() == ui_thread_id;
  SendQueue::Action action;
  {
    // Encoded and queued under one lock: the page takes the answers in the order they were
    // encoded against each other.
    std::lock_guard lock(delta_mutex_);
    std::string message = delta_.answer(load, id_json, std::move(value.text), value.kept_list);
    action = queue_.push(load, std::move(message), Delivery::now, on_ui);
  }
  arrange(action);
}

void PageBridge::arrange(SendQueue::Action action) {
  switch (action.kind) {
    case SendQueue::Action::flush:
      flush();
      break;
    case SendQueue::Action::post_flush:
      g_idle_add_full(G_PRIORITY_DEFAULT, scheduled_flush<&SendQueue::posted_flush_started>, this,
                      nullptr);
      break;
    case SendQueue::Action::flush_later:
      g_timeout_add_full(G_PRIORITY_DEFAULT, guint(action.after.count()),
                         scheduled_flush<&SendQueue::timed_flush_started>, this, nullptr);
      break;
    case SendQueue::Action::none:
      break;
  }
}

void PageBridge::flush() {
  std::vector<std::string> messages = queue_.take_for(load_);
  if (messages.empty() || !view_) return;
  // One fixed function with the messages as data: nothing new is compiled per delivery.
  webkit_web_view_call_async_javascript_function(
      view_, kPageDelivery.data(), static_cast<gssize>(kPageDelivery.size()),
      delivery_arguments(page_messages_json(std::move(messages))), nullptr, nullptr, nullptr,
      nullptr, nullptr);
}

void PageBridge::receive(std::string_view message) noexcept {
  // Not from the bridge script of the embedded page.
  if (!message.starts_with(secret_)) return;
  message.remove_prefix(secret_.size());
  try {
    take_request(message);
  } catch (...) {
    // Reading the message ran out of memory: the call is answered all the same.
    try {
      refuse(message, texts::unreadable_request(current_exception_reason()));
    } catch (...) {
      // Not even the answer fits; the page's call stays open.
    }
  }
}

void PageBridge::refuse(std::string_view message, const std::string& reason) {
  // The call named at the message's start, as the bridge script writes it; else no call.
  const std::string id = leading_call_id(message).value_or("null");
  send(answer_message(id, false, json(reason).dump(-1, ' ', false, json::error_handler_t::replace)),
       load_);
}

void PageBridge::take_request(std::string_view message) {
  auto read = read_request(LineScanner::scan_text(message), Sender::channel);
  if (!read) return refuse(message, read.error());
  Request request(std::move(read->command), std::move(read->body), window_, origin_of(view_),
                  std::make_unique<PageResponder>(*this, std::move(read->id)));
  if (own_requests_ && request.origin.local && own_requests_(request)) return;
  invoker_.invoke(std::move(request));
}

}  // namespace tarnwick::shell::gtk
