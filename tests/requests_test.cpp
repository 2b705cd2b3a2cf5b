// The request path: who may send requests, and that each request is answered exactly once,
// whatever its command throws.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

#include "shell/navigation.hpp"
#include "shell/page_script.hpp"
#include "shell/runtime.hpp"
#include "shell/shell.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

using nlohmann::json;
using namespace shell;

// Every answer a request got, in order, and whether its responder was let go.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> given;  // "ok <json>" or "err <json>"

  void add(std::string answer) {
    {
      std::lock_guard lock(mutex);
      given.push_back(std::move(answer));
    }
    changed.notify_all();
  }
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    if (count == 0) return given;
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return given.size() >= count; });
    return given;
  }
};

class Recorder final : public Responder {
 public:
  explicit Recorder(Answers& answers) : answers_(answers) {}
  void resolve(std::string json_text) override { answers_.add("ok " + json_text); }
  void reject(json error) override { answers_.add("err " + error.dump()); }

 private:
  Answers& answers_;
};

class NamedWindow final : public Window {
 public:
  const std::string& label() const override { return label_; }
  std::expected<void, std::string> emit(std::string_view, std::string) override { return {}; }

 private:
  std::string label_ = "main";
};

// A plugin whose one command throws what the test names.
class ThrowingPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool invoke(std::string_view, Request&, const Grant&, const PluginServices&) override {
    return json(5).get<std::string>().empty();  // throws
  }
};

// The program's own commands for these tests: bodies that throw, answer twice or never.
bool test_commands(TaskRuntime& runtime, Request& request) {
  const std::string& name = request.command;
  if (name == "throws_bad_alloc") throw std::bad_alloc();
  if (name == "throws_json") return json::parse("{").is_null();  // throws
  if (name == "throws_int") throw 7;
  if (name == "answers_twice") {
    request.resolve("1");
    request.resolve("2");
    request.reject("late");
    return true;
  }
  if (name == "never_answers") return true;  // lets the request go
  if (name == "answers_then_throws") {
    request.resolve("1");
    throw std::runtime_error("after the answer");
  }
  if (name == "task_throws" || name == "task_answers") {
    runtime.spawn_task([request = std::move(request)]() mutable {
      if (request.command == "task_throws") throw std::bad_alloc();
      request.resolve("\"from the task\"");
    });
    return true;
  }
  return false;
}

class Invoking : public ::testing::Test {
 protected:
  // The answers given when the invoker returns, or when `wait` answers have come.
  std::vector<std::string> call(const std::string& command, bool local = true,
                                std::size_t wait = 0) {
    Answers& record = records.emplace_back();
    invoker.invoke(Request(command, json::object(), std::make_shared<NamedWindow>(),
                           local ? Origin{} : Origin{false, "https://evil.example/"},
                           std::make_unique<Recorder>(record)));
    return record.wait_for(wait);
  }

  AppContext context = build_app_context({});
  NoDesktop desktop;
  Invoker invoker{[this](Request& request) { return test_commands(runtime, request); },
                  {std::make_shared<ThrowingPlugin>()},
                  context,
                  desktop};
  std::deque<Answers> records;
  TaskRuntime runtime;  // goes first: its tasks answer into `records`
};

TEST_F(Invoking, AThrowAnswersItsRequestWithAnErrorAndTheNextRequestIsServed) {
  struct Case {
    std::string command;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"throws_bad_alloc", {R"(err "Command throws_bad_alloc failed: out of memory")"}},
      {"throws_json",
       {R"(err "Command throws_json failed: [json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing object key - unexpected end of input; expected string literal")"}},
      {"throws_int", {R"(err "Command throws_int failed: an unknown error")"}},
      {"plugin:app|name",
       {R"(err "Command plugin:app|name failed: [json.exception.type_error.302] type must be string, but is number")"}},
      // Answered once: later answers, and a throw after the answer, are dropped.
      {"answers_twice", {"ok 1"}},
      {"answers_then_throws", {"ok 1"}},
      {"never_answers", {R"(err "Command never_answers ended without an answer")"}},
      {"nothing_such", {R"(err "Command nothing_such not found")"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command), c.answers) << c.command;
  }
}

// A request is answered once wherever it is moved: what it leaves behind answers nothing, and
// one let go unanswered without reaching the invoker still gets its error.
TEST(Request, IsAnsweredOnceThroughWhereverItWasMoved) {
  Answers moved;
  {
    Request first("moved", json::object(), nullptr, {}, std::make_unique<Recorder>(moved));
    Request second = std::move(first);
    first.resolve("1");
    first.reject_current_exception();
    second.resolve("2");
    second.reject("late");
  }
  EXPECT_EQ(moved.given, std::vector<std::string>{"ok 2"});

  Answers dropped;
  { Request("dropped", json::object(), nullptr, {}, std::make_unique<Recorder>(dropped)); }
  EXPECT_EQ(dropped.given,
            std::vector<std::string>{R"(err "Command dropped ended without an answer")"});
}

TEST_F(Invoking, ATaskThatThrowsIsAnsweredAndTheRuntimeGoesOn) {
  // More throwing tasks than workers: each is answered, and a worker is left for the next task.
  std::size_t workers = std::max(1u, std::thread::hardware_concurrency());
  for (std::size_t i = 0; i < workers + 2; ++i) {
    EXPECT_EQ(call("task_throws", true, 1),
              std::vector<std::string>{R"(err "Command task_throws ended without an answer")"});
  }
  EXPECT_EQ(call("task_answers", true, 1), std::vector<std::string>{R"(ok "from the task")"});
}

TEST_F(Invoking, ARemotePageIsRefusedEveryCommand) {
  for (const char* command : {"answers_twice", "task_answers", "plugin:app|name", "nothing"}) {
    EXPECT_EQ(call(command, /*local=*/false),
              std::vector<std::string>{"err \"Command " + std::string(command) +
                                       " refused: only the program's own page may call it\""});
  }
}

// The driver refuses a remote page's requests too, the program's own commands first of all,
// and runs nothing for them.
TEST(Driver, ARemoteOriginIsRefusedEveryCommand) {
  TempHome home;
  Bridge bridge;
  const std::string target = (home.root() / "written.txt").string();
  const std::pair<std::string, json> requests[] = {
      {"create_profile", {{"name", "Remote"}}},
      {"write_config_file", {{"path", target}, {"content", "x"}}},
      {"read_config_file", {{"path", "/etc/hostname"}}},
      {"load_profiles", json::object()},
      {"download_and_install_smapi", {{"url", "http://127.0.0.1:1/"}}},
      {"plugin:app|name", json::object()},
      {"plugin:opener|open_url", {{"url", "https://example.org/"}}},
      {"bridge:queue_dialog_answer", {{"answer", true}}},
      {"no_such_command", json::object()},
  };
  int id = 1;
  for (const auto& [cmd, args] : requests) {
    bridge.send_line(json{{"id", id++}, {"cmd", cmd}, {"args", args}}.dump().insert(
        1, R"("origin": "https://evil.example/", )"));
    EXPECT_EQ(bridge.next_line()["err"],
              "Command " + cmd + " refused: only the program's own page may call it");
  }
  EXPECT_FALSE(std::filesystem::exists(home.app_dir()));
  EXPECT_FALSE(std::filesystem::exists(target));
  bridge.send_line(R"({"id": 9, "cmd": "bridge:desktop_log"})");
  EXPECT_EQ(bridge.next_line()["ok"], json::array());
  // The embedded page ("local", the default) is served as before.
  bridge.send_line(
      R"({"id": 10, "origin": "local", "cmd": "create_profile", "args": {"name": "A"}})");
  EXPECT_EQ(bridge.next_line()["ok"]["profiles"][0]["name"], "A");
  EXPECT_EQ(bridge.finish(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A request larger than the memory left is answered with an error, and the driver answers the
// next one.
TEST(Driver, ARequestTooLargeForTheMemoryLimitGetsAnErrorAndTheDriverGoesOn) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  TempHome home;
  Bridge bridge;
  const rlim_t limit = 700ull << 20;
  const rlimit rl{limit, limit};
  ASSERT_EQ(::prlimit(bridge.pid(), RLIMIT_AS, &rl, nullptr), 0);

  const std::string content(250u << 20, 'a');
  const std::string target = (home.root() / "big.txt").string();
  bridge.send_line(R"({"id": 1, "cmd": "write_config_file", "args": {"path": )" +
                   json(target).dump() + R"(, "content": ")" + content + "\"}}");
  EXPECT_EQ(bridge.next_line(),
            json({{"id", nullptr}, {"err", "request could not be read: out of memory"}}));
  EXPECT_FALSE(std::filesystem::exists(target));

  EXPECT_EQ(bridge.call("load_profiles")["ok"]["profiles"], json::array());
  EXPECT_EQ(bridge.finish(), 0);
}

TEST(Navigation, TheViewStaysOnTheEmbeddedPage) {
  const std::string_view origin = "tarnwick://localhost";
  struct Case {
    std::string_view uri;
    bool followed;
    Navigation verdict;
  };
  const Case cases[] = {
      {"tarnwick://localhost/", false, Navigation::allow},
      {"tarnwick://localhost", false, Navigation::allow},
      {"tarnwick://localhost/assets/x.js#y", true, Navigation::allow},
      {"tarnwick://localhost.evil.example/", false, Navigation::refuse},
      {"tarnwick://localhost:8080/", false, Navigation::refuse},
      {"tarnwick://localhostx/", true, Navigation::refuse},
      {"https://example.org/page", true, Navigation::open_outside},
      {"HTTP://example.org/", true, Navigation::open_outside},
      {"https://example.org/page", false, Navigation::refuse},  // a script's or a drop's
      {"file:///etc/hostname", true, Navigation::refuse},
      {"file:///etc/hostname", false, Navigation::refuse},
      {"about:blank", false, Navigation::refuse},
      {"data:text/html,<p>x</p>", true, Navigation::refuse},
      {"javascript:alert(1)", true, Navigation::refuse},
      {"mailto:a@example.org", true, Navigation::refuse},
      {"", false, Navigation::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_navigation(c.uri, origin, c.followed), c.verdict) << c.uri;
  }
}

TEST(PageScript, TheCallIdIsReadFromTheMessageStart) {
  EXPECT_EQ(leading_call_id(R"({"id":12,"cmd":"x","args":{}})"), "12");
  for (const char* no : {R"({"id":"12","cmd":"x"})", R"({"cmd":"x","id":1})", R"({"id":12})",
                         R"({"id":,)", "", R"({"id":12345678901234567890,"cmd":"x"})"}) {
    EXPECT_EQ(leading_call_id(no), std::nullopt) << no;
  }
}

}  // namespace
}  // namespace tarnwick::testing
