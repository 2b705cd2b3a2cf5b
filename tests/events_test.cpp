// The event commands and the delivery of events to the pages that listen.
#include "shell/events.hpp"

#include <gtest/gtest.h>

#include "shell/shell.hpp"

namespace tarnwick::shell {
namespace {

using nlohmann::json;

// One delivery as the page received it, with the event text parsed back into JSON so tests compare
// structure rather than spacing or key order.
struct Delivered {
  std::uint64_t handler;
  json event;
};

// Keeps every delivery in arrival order, so a test can check both how many listeners an emit
// reached and in what order.
class RecordingPage final : public PageSink {
 public:
  void deliver(std::uint64_t handler, std::string event_json) override {
    // json::parse throws on text that is not JSON, so a malformed event text fails the test
    // instead of being recorded.
    delivered.push_back({handler, json::parse(event_json)});
  }
  std::vector<Delivered> delivered;
};

// Starts with both fields empty; a command is expected to set exactly one of them, and both still
// empty means the responder was never called.
struct Answer {
  std::optional<std::string> ok;
  std::optional<json> err;
};

// Writes into an Answer owned by the caller, so that Answer must outlive the Recorder; call()
// reads it straight after invoke returns and so relies on the reply being given before then.
class Recorder final : public Responder {
 public:
  explicit Recorder(Answer& answer) : answer_(answer) {}
  // Keeps the raw resolved text: "null" for commands with no result, and the listener id as
  // decimal text for listen.
  void resolve(std::string json_text) override { answer_.ok = std::move(json_text); }
  void reject(json error) override { answer_.err = std::move(error); }

 private:
  Answer& answer_;
};

// Only the label matters to the event commands; emit succeeds and does nothing.
class NamedWindow final : public Window {
 public:
  explicit NamedWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  std::expected<void, std::string> emit(std::string_view, std::string) override { return {}; }

 private:
  std::string label_;
};

class EventCommands : public ::testing::Test {
 protected:
  // Only the window "main" may call plugin commands; other windows' listeners are
  // registered on the registry directly.
  EventCommands()
      : invoker([this](Request&) { return reached_handler = true; }, {}, context, desktop) {
    // Binds window labels to sinks, so events meant for "main" or "other" land in these recording
    // pages.
    invoker.events().attach("main", main);
    invoker.events().attach("other", other);
  }

  Answer call(const std::string& command, json args, const std::string& window = "main") {
    Answer answer;
    // Each call gets a fresh NamedWindow, so the only thing identifying the caller is its label.
    invoker.invoke(Request(command, std::move(args), std::make_shared<NamedWindow>(window), {},
                           std::make_unique<Recorder>(answer)));
    return answer;
  }

  std::uint32_t listen(const std::string& event, std::uint64_t handler, json target,
                       const std::string& window = "main") {
    Answer answer = call("plugin:event|listen",
                         {{"event", event}, {"target", target}, {"handler", handler}}, window);
    EXPECT_TRUE(answer.ok) << (answer.err ? answer.err->dump() : "");
    // Parses the resolved text as the listener id; on failure the EXPECT above has already
    // recorded the error and 0 is returned.
    return answer.ok ? std::uint32_t(std::stoul(*answer.ok)) : 0;
  }

  bool reached_handler = false;
  AppContext context = build_app_context({});
  NoDesktop desktop;
  Invoker invoker;
  std::shared_ptr<RecordingPage> main = std::make_shared<RecordingPage>();
  std::shared_ptr<RecordingPage> other = std::make_shared<RecordingPage>();
};

// Target accepted by listen; in these tests it lets a listener receive events emitted to everyone
// and to its own window.
const json kAny = {{"kind", "Any"}};

TEST_F(EventCommands, ListenersReceiveEmittedEventsUntilTheyUnlisten) {
  std::uint32_t id = listen("download-progress", 7, kAny);
  std::uint32_t elsewhere = invoker.events().listen("other", "download-progress", {}, 9);
  listen("something-else", 8, kAny);
  // Ids given through the command and through the registry directly come from one registry, so
  // they must differ.
  EXPECT_NE(id, elsewhere);

  // The native side's events, such as a download's progress, reach every listener.
  invoker.events().emit("download-progress", R"({"hash":"h","pct":28})");
  ASSERT_EQ(main->delivered.size(), 1u);
  EXPECT_EQ(main->delivered[0].handler, 7u);
  // The delivered event carries the id that listen returned, which lets the page match it to its
  // registration.
  EXPECT_EQ(main->delivered[0].event, (json{{"event", "download-progress"},
                                            {"id", id},
                                            {"payload", {{"hash", "h"}, {"pct", 28}}}}));
  ASSERT_EQ(other->delivered.size(), 1u);
  EXPECT_EQ(other->delivered[0].handler, 9u);

  // So do the page's own; a missing payload is null.
  EXPECT_EQ(call("plugin:event|emit", {{"event", "download-progress"}}).ok, "null");
  ASSERT_EQ(main->delivered.size(), 2u);
  EXPECT_EQ(main->delivered[1].event["payload"], nullptr);

  // After this, only other's listener remains: other goes from 2 deliveries (after the emits
  // above) to 3, while main stays at 2.
  EXPECT_EQ(call("plugin:event|unlisten", {{"event", "download-progress"}, {"eventId", id}}).ok,
            "null");
  invoker.events().emit("download-progress", "1");
  EXPECT_EQ(main->delivered.size(), 2u);
  EXPECT_EQ(other->delivered.size(), 3u);

  // A page replaced by another loses its listeners.
  invoker.events().unlisten_window("other");
  invoker.events().emit("download-progress", "2");
  EXPECT_EQ(other->delivered.size(), 3u);
  EXPECT_FALSE(reached_handler);
}

TEST_F(EventCommands, EmitToReachesTheListenersOfItsTarget) {
  // Four listeners on one event: 1 (Any) and 2 (window main) from main, then 3 (window other) and
  // 4 (App) registered for other.
  listen("e", 1, kAny);
  listen("e", 2, {{"kind", "Window"}, {"label", "main"}});
  invoker.events().listen("other", "e", {EventTarget::Kind::window, "other"}, 3);
  invoker.events().listen("other", "e", {EventTarget::Kind::app, ""}, 4);

  // Handler ids in delivery order.
  auto handlers = [](const RecordingPage& page) {
    std::vector<std::uint64_t> out;
    for (const Delivered& d : page.delivered) out.push_back(d.handler);
    return out;
  };
  // A WebviewWindow target labelled main reaches main's listeners 1 and 2, in the order they were
  // registered, and none of other's.
  EXPECT_EQ(
      call("plugin:event|emit_to", {{"target", {{"kind", "WebviewWindow"}, {"label", "main"}}},
                                    {"event", "e"},
                                    {"payload", 5}})
          .ok,
      "null");
  EXPECT_EQ(handlers(*main), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_TRUE(other->delivered.empty());

  // A bare string target is taken as a label: it reaches handler 3 but not the App listener 4.
  call("plugin:event|emit_to", {{"target", "other"}, {"event", "e"}, {"payload", 5}});
  EXPECT_EQ(handlers(*other), (std::vector<std::uint64_t>{3}));
  // The App target reaches handler 4; the missing payload is allowed here.
  call("plugin:event|emit_to", {{"target", {{"kind", "App"}}}, {"event", "e"}});
  EXPECT_EQ(handlers(*other), (std::vector<std::uint64_t>{3, 4}));
}

TEST_F(EventCommands, ArgumentErrorsAndUnknownNames) {
  struct Case {
    std::string command;
    json args;
    std::string err;
  };
  // Argument errors name the offending key and the command; this prefix is shared by the handler
  // cases.
  const std::string listen_args = "invalid args `handler` for command `plugin:event|listen`: ";
  // Covers a missing key, a negative value for an unsigned id, wrong types, an unknown target
  // kind, and command names not allowed by ACL, for both an unknown command and an unknown plugin.
  const Case cases[] = {
      {"plugin:event|listen",
       {{"event", "e"}, {"target", kAny}},
       listen_args + "command plugin:event|listen missing required key handler"},
      {"plugin:event|listen",
       {{"event", "e"}, {"target", kAny}, {"handler", -1}},
       listen_args + "invalid value: integer `-1`, expected u64"},
      {"plugin:event|listen",
       {{"event", 5}, {"target", kAny}, {"handler", 1}},
       "invalid args `event` for command `plugin:event|listen`: invalid type: integer `5`, "
       "expected a string"},
      {"plugin:event|listen",
       {{"event", "e"}, {"target", {{"kind", "Nowhere"}}}, {"handler", 1}},
       "invalid args `target` for command `plugin:event|listen`: unknown variant `Nowhere`"},
      {"plugin:event|unlisten",
       {{"event", "e"}, {"eventId", "1"}},
       "invalid args `eventId` for command `plugin:event|unlisten`: invalid type: string "
       "\"1\", expected u32"},
      {"plugin:event|emit_to",
       {{"event", "e"}},
       "invalid args `target` for command `plugin:event|emit_to`: command plugin:event|emit_to "
       "missing required key target"},
      {"plugin:event|nope", json::object(), "Command plugin:event|nope not allowed by ACL"},
      {"plugin:other|listen", json::object(), "Command plugin:other|listen not allowed by ACL"},
  };
  // Each case must be rejected with exactly this text, stored as a JSON string.
  for (const Case& c : cases) {
    Answer answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.err, json(c.err)) << c.command << " " << c.args.dump();
  }
  // Plugin commands never reach the program's own handler.
  EXPECT_FALSE(reached_handler);
  // No case got as far as registering or emitting, so nothing reached the page.
  EXPECT_TRUE(main->delivered.empty());
}

}  // namespace
}  // namespace tarnwick::shell
