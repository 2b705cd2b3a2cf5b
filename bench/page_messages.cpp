// bench-page-messages: ways of handing messages (JSON texts) from the native side to a page in
// a bare WebKitGTK window, timed in one run until the page has handled the last message:
//   script    one script per flush with the messages written into it as object literals
//   function  one fixed page function called with the flush's messages as a JSON text
//             (webkit_web_view_call_async_javascript_function), parsed with JSON.parse
//   unique    the same, but every call's body differs by a comment: what a compiled-code cache
//             for the fixed body saves shows as the difference to "function"
// Two loads: FLUSHES flushes of one progress event each, and ROUNDS flushes of one answer
// carrying a state of PROFILES x MODS mods. Needs a display (run under Xvfb).
//   bench-page-messages [FLUSHES [ROUNDS [PROFILES MODS]]]   (default 3000 5 1000 100)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPage = R"html(<!doctype html><body><script>
let handled = 0;
window.receiveOne = (m) => {
  handled++;
  if (m.last) window.webkit.messageHandlers.bench.postMessage(String(handled));
};
window.receiveText = (text) => {
  for (const m of JSON.parse(text)) {
    try { receiveOne(m); } catch (e) { setTimeout(() => { throw e; }); }
  }
};
</script></body>)html";

WebKitWebView* view = nullptr;
bool page_ready = false;
bool acknowledged = false;

void wait_until(const bool& flag) {
  while (!flag) g_main_context_iteration(nullptr, TRUE);
}

std::string progress_event(int i, bool last) {
  std::string hash(64, 'a' + i % 26);
  return R"({"handler":3,"event":{"event":"download-progress","id":3,"payload":{"hash":")" + hash +
         R"(","pct":)" + std::to_string(i % 101) + "}}" + (last ? ",\"last\":true}" : "}");
}

std::string state_answer(int profiles, int mods, bool last) {
  std::string state = R"({"active_profile_id":null,"profiles":[)";
  for (int p = 0; p < profiles; ++p) {
    if (p) state += ',';
    state += R"({"id":"00000000-0000-4000-8000-)" + std::to_string(100000000000 + p) +
             R"(","name":"Profile )" + std::to_string(p) + R"(","mods":[)";
    for (int m = 0; m < mods; ++m) {
      if (m) state += ',';
      state += R"({"name":"Mod )" + std::to_string(m) + R"(","version":"1.0.0","hash":")" +
               std::string(64, 'a' + (p + m) % 26) + R"(","file_name":"Mod)" + std::to_string(m) +
               R"(.zip_extracted"})";
    }
    state += "]}";
  }
  state += R"(],"backend_url":"http://127.0.0.1:5000"})";
  return R"({"id":7,"ok":)" + state + (last ? ",\"last\":true}" : "}");
}

void deliver_script(const std::string& message) {
  std::string script = "(function (receive) {\ntry { receive(" + message +
                       "); } catch (e) { setTimeout(() => { throw e; }); }\n})(window.receiveOne);";
  webkit_web_view_evaluate_javascript(view, script.data(), gssize(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void call_function(const std::string& body, const std::string& message) {
  std::string text = "[" + message + "]";
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert_value(&dict, "messages",
                              g_variant_new_take_string(g_strndup(text.data(), text.size())));
  webkit_web_view_call_async_javascript_function(view, body.c_str(), gssize(body.size()),
                                                 g_variant_dict_end(&dict), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

void deliver_function(const std::string& message) {
  call_function("window.receiveText(messages);", message);
}

void deliver_unique(const std::string& message) {
  static int n = 0;
  call_function("window.receiveText(messages); /* " + std::to_string(++n) + " */", message);
}

// Milliseconds from the first flush to the page's acknowledgement of the last message.
double run(const std::function<void(const std::string&)>& deliver,
           const std::vector<std::string>& messages) {
  acknowledged = false;
  auto start = Clock::now();
  for (const std::string& message : messages) deliver(message);
  wait_until(acknowledged);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 101;
  int flushes = argc > 1 ? std::atoi(argv[1]) : 3000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  int profiles = argc > 4 ? std::atoi(argv[3]) : 1000;
  int mods = argc > 4 ? std::atoi(argv[4]) : 100;

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                     acknowledged = true;
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, "bench");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) page_ready = true;
                   }),
                   nullptr);
  webkit_web_view_load_html(view, kPage, "about:blank");
  gtk_widget_show_all(window);
  wait_until(page_ready);

  std::vector<std::string> events;
  for (int i = 0; i < flushes; ++i) events.push_back(progress_event(i, i + 1 == flushes));
  std::vector<std::string> states;
  for (int i = 0; i < rounds; ++i) states.push_back(state_answer(profiles, mods, i + 1 == rounds));

  struct Way {
    const char* name;
    void (*deliver)(const std::string&);
  };
  const Way ways[] = {
      {"script", deliver_script}, {"function", deliver_function}, {"unique", deliver_unique}};
  // A warm-up of each way, then the same loads alternately, best of three.
  for (const Way& way : ways) run(way.deliver, {progress_event(0, true)});
  double best[3][2];
  for (auto& b : best) b[0] = b[1] = 1e300;
  for (int pass = 0; pass < 3; ++pass) {
    for (int w = 0; w < 3; ++w) {
      best[w][0] = std::min(best[w][0], run(ways[w].deliver, events));
      best[w][1] = std::min(best[w][1], run(ways[w].deliver, states));
    }
  }
  std::printf("%d flushes of one event; %d answers of a %d x %d state (%.1f MB each)\n", flushes,
              rounds, profiles, mods, double(states[0].size()) / 1e6);
  std::printf("  %-9s %12s %10s %14s %10s\n", "way", "events ms", "per flush", "states ms",
              "per answer");
  for (int w = 0; w < 3; ++w) {
    std::printf("  %-9s %12.1f %8.3f ms %14.1f %7.1f ms\n", ways[w].name, best[w][0],
                best[w][0] / flushes, best[w][1], best[w][1] / rounds);
  }
  std::printf("  ratio function / script: events %.2f, states %.2f\n", best[1][0] / best[0][0],
              best[1][1] / best[0][1]);
  std::printf("  ratio function / unique: events %.2f, states %.2f\n", best[1][0] / best[2][0],
              best[1][1] / best[2][1]);
  return 0;
}
