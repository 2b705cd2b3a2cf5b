// The page's permissions and the plugins: the capability, the check before every plugin
// command, the address scopes and the plugins themselves.
#include "shell/plugins/plugins.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>

#include "base/http_options.hpp"
#include "shell/capability.hpp"
#include "shell/context.hpp"
#include "shell/events.hpp"
#include "shell/url_scope.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

using nlohmann::json;
using shell::capability;

// Walks every command name in the resolved grant table, counting its records and its family. Every
// record must be limited to the "main" window and to local pages, with no webview list. The counts
// pin the table's exact shape, so adding or dropping a grant changes them.
TEST(Capability, ResolvedListsMatchTheGrantTable) {
  const auto& cap = capability();
  std::size_t records = 0;
  std::map<std::string, int> per_family;
  std::vector<std::string> twice;
  for (const auto& [name, list] : cap.allowed) {
    records += list.size();
    // The family is the text between the seven-character "plugin:" prefix and the bar. For
    // "plugin:window|title" the bar is at 13, so substr(7, 6) gives "window".
    ++per_family[name.substr(7, name.find('|') - 7)];
    // Only names with exactly two records are collected, which lets the test name every duplicated
    // grant.
    if (list.size() == 2) twice.push_back(name);
    for (const auto& record : list) {
      EXPECT_EQ(record.windows, std::vector<std::string>{"main"});
      EXPECT_TRUE(record.webviews.empty());
      EXPECT_TRUE(record.local);
    }
  }
  // 127 distinct names hold 134 records: each of the seven names in `twice` adds one extra record.
  EXPECT_EQ(cap.allowed.size(), 127u);
  EXPECT_EQ(records, 134u);
  // The map counts names, not records, so its values add up to 127
  // (7+5+4+26+5+5+22+2+8+1+1+11+4+26).
  EXPECT_EQ(per_family, (std::map<std::string, int>{{"app", 7},
                                                    {"dialog", 5},
                                                    {"event", 4},
                                                    {"fs", 26},
                                                    {"http", 5},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"opener", 2},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"shell", 1},
                                                    {"tray", 11},
                                                    {"webview", 4},
                                                    {"window", 26}}));
  EXPECT_EQ(twice, (std::vector<std::string>{
                       "plugin:fs|exists", "plugin:fs|mkdir", "plugin:fs|read_dir",
                       "plugin:fs|read_file", "plugin:fs|read_text_file",
                       "plugin:fs|read_text_file_lines", "plugin:fs|read_text_file_lines_next"}));
  // No denial entries exist, and app commands are not put through the check. This matches
  // load_profiles passing later from another window.
  EXPECT_TRUE(cap.denied.empty());
  EXPECT_FALSE(cap.app_commands_checked);
  // Each of the five fetch commands carries its own scope number in its grant record. That number
  // is looked up in command_scopes, and every one leads to the same three-host allow list.
  const std::pair<int, const char*> scoped[] = {{1, "fetch"},
                                                {2, "fetch_cancel"},
                                                {3, "fetch_send"},
                                                {4, "fetch_read_body"},
                                                {5, "fetch_cancel_body"}};
  // ASSERT rather than EXPECT, because the loop below calls at() and would throw on a missing
  // scope.
  ASSERT_EQ(cap.command_scopes.size(), 5u);
  for (auto [number, command] : scoped) {
    EXPECT_EQ(cap.allowed.at(std::string("plugin:http|") + command).front().scope, number);
    EXPECT_EQ(cap.command_scopes.at(number).allow,
              (std::vector<std::string>{"https://api.github.com/**", "https://github.com/**",
                                        "https://objects.githubusercontent.com/**"}));
  }
  // The fs family has a global scope with an empty allow list.
  EXPECT_TRUE(cap.global_scopes.at("fs").allow.empty());
  // The opener accepts only these four scheme patterns. TheCheckComesFirst and OpenerAndShellRules
  // show what passes them.
  EXPECT_EQ(cap.global_scopes.at("opener").allow,
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(UrlScope, OnlyTheNamedHostsOverHttpsPass) {
  shell::Scope scope{{"https://api.github.com/**"}, {}};
  for (const char* ok :
       {"https://api.github.com/repos/o/r/releases/latest", "https://API.GitHub.com/x",
        "https://api.github.com", "https://api.github.com:443/x"}) {
    EXPECT_TRUE(shell::http_scope_allows(scope, ok)) << ok;
  }
  for (const char* bad :
       {"http://api.github.com/x", "https://api.github.com.evil.example/x",
        "https://evil.example/api.github.com/x", "https://api.github.com@evil.example/",
        "https://user@api.github.com/x", "https://u:p@api.github.com/x",
        "https://api.github.com:8443/x", "https://xapi.github.com/", "ftp://api.github.com/x",
        "https://api.github.com%2Eevil.example/", "not a url", "", "//api.github.com/x",
        "http://127.0.0.1:5000/api/mods"}) {
    EXPECT_FALSE(shell::http_scope_allows(scope, bad)) << bad;
  }
  // The same pattern in the scope's second list overrides the first, so the URL is refused.
  EXPECT_FALSE(shell::http_scope_allows(
      {{"https://api.github.com/**"}, {"https://api.github.com/**"}}, "https://api.github.com/x"));
}

TEST(UrlScope, GlobPatterns) {
  EXPECT_TRUE(shell::glob_match("mailto:*", "mailto:a@b"));
  EXPECT_TRUE(shell::glob_match("https://*", "https://"));
  EXPECT_TRUE(shell::glob_match("a*b*c", "axxbyyc"));
  EXPECT_FALSE(shell::glob_match("a*b*c", "axxbyy"));
  EXPECT_FALSE(shell::glob_match("http://*", "file:///etc/passwd"));
}

// Each test gets a fresh home folder and its own driver, so grants, queued dialog answers and the
// desktop log start empty.
class PluginsThroughDriver : public ::testing::Test {
 protected:
  TempHome home;
  Bridge bridge;

  // The request line is built by hand so that tests can splice extra top-level keys such as
  // "window" or "origin" after "args". The name goes through json so that it is quoted and
  // escaped. Every request uses id 1, so calls must be answered one at a time, as next_line
  // assumes.
  json call(const std::string& cmd, const json& args = json::object(),
            const std::string& extra = "") {
    bridge.send_line(R"({"id": 1, "cmd": )" + json(cmd).dump() + R"(, "args": )" + args.dump() +
                     extra + "}");
    return bridge.next_line();
  }
};

// The refusals come in a fixed order. A name with no grant, even one no plugin knows, fails the
// ACL. A wrong "window" also fails the ACL. A foreign "origin" gets its own message. Only a
// granted call from the own page reaches a handler.
TEST_F(PluginsThroughDriver, TheCheckComesFirst) {
  EXPECT_EQ(call("plugin:window|start_dragging")["err"],
            "Command plugin:window|start_dragging not allowed by ACL");
  EXPECT_EQ(call("plugin:nothing|at_all")["err"],
            "Command plugin:nothing|at_all not allowed by ACL");
  EXPECT_EQ(call("plugin:app|name", json::object(), R"(, "window": "other")")["err"],
            "Command plugin:app|name not allowed by ACL");
  EXPECT_EQ(
      call("plugin:app|name", json::object(), R"(, "origin": "https://evil.example/")")["err"],
      "Command plugin:app|name refused: only the program's own page may call it");
  // Our own commands skip the check whatever the window or page.
  EXPECT_TRUE(call("load_profiles", json::object(), R"(, "window": "other")").contains("ok"));

  EXPECT_EQ(call("plugin:app|name")["ok"], "Tarnwick");
  EXPECT_EQ(call("plugin:app|version")["ok"], "0.1.0");
  EXPECT_EQ(call("plugin:app|register_listener", {{"event", "x"}, {"handler", 1}})["ok"], nullptr);
  // Both names pass the check but get different texts. "title" is in the table yet has no
  // implementation here, and "scope-app-index" is reported as not found.
  EXPECT_EQ(call("plugin:window|title")["err"],
            "Command plugin:window|title is not offered by this shell");
  EXPECT_EQ(call("plugin:fs|scope-app-index")["err"],
            "Command plugin:fs|scope-app-index not found");
  // A name with two grant records behaves like one with one.
  EXPECT_EQ(call("plugin:fs|exists", {{"path", "/etc/passwd"}})["err"],
            call("plugin:fs|stat", {{"path", "/etc/passwd"}})["err"]);
  // Only a substring is compared, because the full text may carry more than the path.
  EXPECT_NE(call("plugin:fs|read_file", {{"path", "/etc/passwd"}})["err"].get<std::string>().find(
                "forbidden path: /etc/passwd"),
            std::string::npos);
}

TEST_F(PluginsThroughDriver, OpenerAndShellRules) {
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/a"}})["ok"], nullptr);
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "mailto:x@y"}})["ok"], nullptr);
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share"}) {
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", refused}})["err"],
              std::string("Not allowed to open url ") + refused);
  }
  struct Case {
    const char* path;
    bool opens;
  };
  const Case cases[] = {{"https://ab", true}, {"https://a", false},   {"https://", false},
                        {"mailto:ab", true},  {"tel:12", true},       {"http://x/y", true},
                        {"ftp://abc", false}, {"/etc/passwd", false}, {"https://-x", false}};
  for (const Case& c : cases) {
    json answer = call("plugin:shell|open", {{"path", c.path}});
    EXPECT_EQ(answer.contains("ok"), c.opens) << c.path << " " << answer;
  }
  // The desktop log lists only the opens that were carried out, in order. Refused URLs leave no
  // entry, so it holds exactly the six accepted targets.
  json log = call("bridge:desktop_log")["ok"];
  std::vector<std::string> opened;
  for (const json& entry : log) opened.push_back(entry["target"]);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a", "mailto:x@y", "https://ab",
                                              "mailto:ab", "tel:12", "http://x/y"}));
}

// Each error names the argument key and the bare command after the bar, "open_url" rather than
// "plugin:opener|open_url". The cases cover a missing key, a wrong JSON type, a missing field
// inside the nested clientConfig, 256 in a byte array (out of u8 range) and a string rid where an
// integer is expected.
TEST_F(PluginsThroughDriver, ArgumentErrorsNameTheCommandAfterTheBar) {
  const std::pair<std::string, json> calls[] = {
      {"plugin:opener|open_url", json::object()},
      {"plugin:opener|open_url", {{"url", 5}}},
      {"plugin:shell|open", {{"path", 1.5}}},
      {"plugin:http|fetch", {{"clientConfig", {{"method", "GET"}}}}},
      {"plugin:http|fetch",
       {{"clientConfig", {{"url", "https://api.github.com/"}, {"data", {256}}}}}},
      {"plugin:http|fetch_send", {{"rid", "1"}}},
  };
  const std::string errors[] = {
      "invalid args `url` for command `open_url`: command plugin:opener|open_url missing "
      "required key url",
      "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string",
      "invalid args `path` for command `open`: invalid type: floating point `1.5`, expected a "
      "string",
      "invalid args `clientConfig` for command `fetch`: missing field `url`",
      "invalid args `clientConfig` for command `fetch`: invalid value in `data`, expected u8",
      "invalid args `rid` for command `fetch_send`: invalid type: string \"1\", expected an "
      "integer",
  };
  // calls and errors are parallel arrays and must stay the same length and order.
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    EXPECT_EQ(call(calls[i].first, calls[i].second)["err"], errors[i]) << calls[i].first;
  }
}

// One queued answer serves one dialog. confirm takes the queued true, and ask, with the queue now
// empty, answers false. A queued path is returned by open unchanged, and save with nothing queued
// answers null. The log records all five dialogs in call order, filters included.
TEST_F(PluginsThroughDriver, DialogsAnswerFromTheQueue) {
  call("bridge:queue_dialog_answer", {{"answer", true}});
  EXPECT_EQ(call("plugin:dialog|confirm", {{"message", "Delete?"}})["ok"], true);
  EXPECT_EQ(call("plugin:dialog|ask", {{"message", "Sure?"}})["ok"], false);
  call("bridge:queue_dialog_answer", {{"answer", "/tmp/profile.json"}});
  EXPECT_EQ(
      call("plugin:dialog|open", {{"options",
                                   {{"filters", {{{"name", "JSON"}, {"extensions", {"json"}}}}},
                                    {"multiple", false}}}})["ok"],
      "/tmp/profile.json");
  EXPECT_EQ(call("plugin:dialog|save", {{"options", {{"defaultPath", "p.json"}}}})["ok"], nullptr);
  EXPECT_EQ(call("plugin:dialog|message", {{"message", "Hi"}})["ok"], nullptr);
  json log = call("bridge:desktop_log")["ok"];
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0]["text"], "Delete?");
  EXPECT_EQ(log[2]["filters"][0]["extensions"][0], "json");
  EXPECT_EQ(log[4]["action"], "message");
  // Through the driver the fetch command uses the capability's own scope, so a loopback URL
  // outside the three hosts is refused at the first step.
  EXPECT_EQ(call("plugin:http|fetch",
                 {{"clientConfig",
                   {{"url", "http://127.0.0.1:5000/api/mods"}, {"method", "GET"}}}})["err"],
            "url not allowed on the configured scope: http://127.0.0.1:5000/api/mods");
}

// The HTTP plugin against a loopback server, under a scope that the test grants.
class HttpPluginTest : public ::testing::Test {
 protected:
  // Both servers bind to a free loopback port before listening, so their ports are known before
  // the threads start. The loop then waits until both serve. Only the first server's base enters
  // the scope, so every URL on the second lies outside it.
  HttpPluginTest() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    other_port_ = other_.bind_to_any_port("127.0.0.1");
    threads_.emplace_back([this] { server_.listen_after_bind(); });
    threads_.emplace_back([this] { other_.listen_after_bind(); });
    while (!server_.is_running() || !other_.is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    scope_.allow.push_back(base() + "/**");
    grant_.command_scopes.push_back(&scope_);
  }
  // stop() makes listen_after_bind return, so the joins end. The threads must be joined before the
  // servers are destroyed.
  ~HttpPluginTest() override {
    server_.stop();
    other_.stop();
    for (auto& t : threads_) t.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string other_base() const { return "http://127.0.0.1:" + std::to_string(other_port_); }

  struct Answer {
    bool ok;
    json value;
  };
  // Turns the plugin's asynchronous answer into a promise: resolve parses the text as JSON, and
  // reject passes the error through. It holds only a reference, so the promise in call must live
  // until the answer has been taken.
  class FutureResponder final : public shell::Responder {
   public:
    explicit FutureResponder(std::promise<Answer>& p) : promise_(p) {}
    void resolve(std::string text) override { promise_.set_value({true, json::parse(text)}); }
    void reject(json error) override { promise_.set_value({false, std::move(error)}); }

   private:
    std::promise<Answer>& promise_;
  };

  // Invokes one fetch command directly, with the test's grant (holding only scope_), a fresh
  // context, no desktop and a fresh event hub. invoke must report the command handled, and the
  // answer must arrive within 30 s.
  Answer call(const std::string& command, json args) {
    std::promise<Answer> promise;
    shell::Request request("plugin:http|" + command, std::move(args), nullptr, {},
                           std::make_unique<FutureResponder>(promise));
    shell::AppContext context = shell::build_app_context({});
    shell::NoDesktop desktop;
    shell::Events events;
    EXPECT_TRUE(plugin_->invoke(command, request, grant_, {context, desktop, events}));
    auto future = promise.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
  }

  // Drives the three-step fetch. "fetch" checks the URL and gives a resource id. "fetch_send"
  // performs the request and gives the response, whose "rid" is null when there is no body.
  // "fetch_read_body" is then repeated until "done". The prefix tells which step failed: "refused"
  // for fetch, "failed" for send.
  std::string fetch_text(const std::string& url, json* response = nullptr) {
    Answer rid = call("fetch", {{"clientConfig", {{"url", url}, {"method", "GET"}}}});
    if (!rid.ok) return "refused: " + rid.value.get<std::string>();
    Answer sent = call("fetch_send", {{"rid", rid.value}});
    if (!sent.ok) return "failed: " + sent.value.get<std::string>();
    if (response) *response = sent.value;
    if (sent.value["rid"].is_null()) return "<no body>";
    std::string body;
    for (;;) {
      Answer piece = call("fetch_read_body", {{"rid", sent.value["rid"]}});
      EXPECT_TRUE(piece.ok);
      // Body bytes arrive as JSON integers and are appended one char each.
      for (const json& b : piece.value["data"]) body.push_back(static_cast<char>(b.get<int>()));
      if (piece.value["done"]) break;
    }
    return body;
  }

  httplib::Server server_, other_;
  std::vector<std::thread> threads_;
  int port_ = 0, other_port_ = 0;
  shell::Scope scope_;
  shell::Grant grant_;
  std::shared_ptr<shell::Plugin> plugin_ = shell::make_http_plugin();
};

// A redirect inside the scope is followed, and the response "url" reports the final address. A
// redirect to the other server is checked too and fails at send, so nothing from it reaches the
// page. A direct request to that server is refused before anything is sent.
TEST_F(HttpPluginTest, FetchesWithinTheScopeAndJudgesEveryRedirect) {
  server_.Get("/ua", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("User-Agent"), "text/plain");
  });
  server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(150000, 'z'), "text/plain");
  });
  server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  server_.Get("/inside",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ua"); });
  std::string outside = other_base() + "/secret";
  server_.Get("/outside", [outside](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(outside);
  });
  other_.Get("/secret", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("must not reach the page", "text/plain");
  });

  json response;
  // /ua echoes the User-Agent header, so this checks the header the plugin sends.
  EXPECT_EQ(fetch_text(base() + "/ua", &response), "Tarnwick/0.1.0");
  EXPECT_EQ(response["status"], 200);
  EXPECT_EQ(response["statusText"], "OK");
  // 150000 bytes are read through however many pieces the plugin hands out, and all of them must
  // arrive.
  EXPECT_EQ(fetch_text(base() + "/big").size(), 150000u);
  // A 204 has no body, so send returns a null body rid.
  EXPECT_EQ(fetch_text(base() + "/empty"), "<no body>");
  EXPECT_EQ(fetch_text(base() + "/inside", &response), "Tarnwick/0.1.0");
  EXPECT_EQ(response["url"], base() + "/ua");
  EXPECT_EQ(fetch_text(base() + "/outside"),
            "failed: url not allowed on the configured scope: " + outside);
  EXPECT_EQ(fetch_text(other_base() + "/secret"),
            "refused: url not allowed on the configured scope: " + other_base() + "/secret");
}

// The stall time is set process-wide to 1 s and put back to defaults at the end. /silent sends
// nothing for 3 s, so its request ends after 1 s. /slow writes one byte every 600 ms, each gap
// under the limit, so it completes.
TEST_F(HttpPluginTest, ARequestThatReceivesNothingForTheStallTimeEnds) {
  HttpOptions options;
  options.limits.stall_time = std::chrono::milliseconds(1000);
  set_http_options(std::move(options));
  server_.Get("/silent", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    res.set_content("too late", "text/plain");
  });
  // A body that keeps moving, however slowly, is no stall.
  server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
      // The offset grows by one per write. After four bytes it is 4, and the stream ends with
      // "ssss".
      if (offset == 4) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
      return sink.write("s", 1);
    });
  });
  EXPECT_EQ(fetch_text(base() + "/silent"),
            "failed: The request was stopped: no data arrived for 1 s");
  EXPECT_EQ(fetch_text(base() + "/slow"), "ssss");
  set_http_options({});
}

}  // namespace
}  // namespace tarnwick::testing
