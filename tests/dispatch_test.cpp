// The dispatcher and the headless driver, end to end through tarnwick-bridge, and what the
// dispatcher hands a window with each answer.
#include "app/dispatch.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

using nlohmann::json;

// This is the state load_profiles answers when nothing is stored.
const json kDefaultState = {{"active_profile_id", nullptr},
                            {"profiles", json::array()},
                            {"backend_url", "http://127.0.0.1:5000"}};

TEST(Dispatch, UnknownNamesAreNotFound) {
  TempHome home;
  Bridge bridge;
  // Names match exactly: a different case, a trailing space, the empty name and a similar name are
  // all unknown.
  for (const char* name : {"Load_profiles", "load_profiles ", "nope", "", "load_profile"}) {
    EXPECT_EQ(bridge.call(name)["err"], std::string("Command ") + name + " not found") << name;
  }
  // finish() returns the driver's exit code, which stays 0 after these errors.
  EXPECT_EQ(bridge.finish(), 0);
}

TEST(Dispatch, LoadProfilesIgnoresAnyArguments) {
  TempHome home;
  Bridge bridge;
  // Args of any JSON type, including a number and null, are ignored.
  for (const json& args : {json::object(), json{{"x", 1}}, json(5), json(nullptr)}) {
    EXPECT_EQ(bridge.call("load_profiles", args)["ok"], kDefaultState) << args.dump();
  }
  // Raw lines with no args at all, or with a bytes payload, get the same default state.
  bridge.send_line(R"({"id": 1, "cmd": "load_profiles"})");
  EXPECT_EQ(bridge.next_line()["ok"], kDefaultState);
  bridge.send_line(R"({"id": 2, "cmd": "load_profiles", "bytes": [1, 2]})");
  EXPECT_EQ(bridge.next_line()["ok"], kDefaultState);
  // Loading never creates the program folder.
  EXPECT_FALSE(std::filesystem::exists(home.app_dir()));
}

TEST(Dispatch, ArgumentErrors) {
  TempHome home;
  Bridge bridge;
  struct Case {
    json args;
    std::string err;
  };
  // Every error names the key and the command before the reading's own text.
  const std::string prefix = "invalid args `state` for command `save_state_cmd`: ";
  // Args that are not an object count as missing the key. A null state, a state without
  // backend_url, and a non-list profiles are each refused with the reading's own text.
  const Case cases[] = {
      {json::object(), prefix + "command save_state_cmd missing required key state"},
      {json(3), prefix + "command save_state_cmd missing required key state"},
      {json{{"state", nullptr}}, prefix + "invalid type: null, expected struct AppState"},
      {json{{"state", {{"profiles", json::array()}}}}, prefix + "missing field `backend_url`"},
      {json{{"state", {{"profiles", 5}, {"backend_url", "x"}}}},
       prefix + "invalid type: integer `5`, expected a sequence"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bridge.call("save_state_cmd", c.args)["err"], c.err) << c.args.dump();
  }
  // A bytes payload in place of args gives the error for the first required key, state.
  bridge.send_line(R"({"id": 9, "cmd": "save_state_cmd", "bytes": [1]})");
  EXPECT_EQ(bridge.next_line()["err"],
            prefix +
                "command save_state_cmd expected a value for key state but the IPC call "
                "used a bytes payload");
  // No refused save creates the program folder.
  EXPECT_FALSE(std::filesystem::exists(home.app_dir()));
}

// A result as the dispatcher hands it to the window's responder, and whether it marked a list
// that the page keeps.
struct Marked {
  // This is the answer text exactly as the responder received it.
  std::string text;
  // This is the offset in text where the profiles list starts, set only when resolve_result was
  // given one.
  std::optional<std::size_t> kept_list;
};

// Each of the three answer paths becomes a Marked that fulfils the promise. resolve and reject
// carry no offset, and a rejection's text is prefixed "err " so it can be told apart.
class MarkedResponder final : public shell::Responder {
 public:
  explicit MarkedResponder(std::promise<Marked>& answer) : answer_(answer) {}
  void resolve(std::string json) override { answer_.set_value({std::move(json), std::nullopt}); }
  void resolve_result(shell::ResultJson result) override {
    answer_.set_value({std::move(result.text), result.kept_list});
  }
  void reject(json error) override { answer_.set_value({"err " + error.dump(), std::nullopt}); }

 private:
  // In the test the promise is declared before the request in the same scope, so it outlives the
  // responder.
  std::promise<Marked>& answer_;
};

// The answer's type says which results are a state: those go with their profiles marked, and
// no other result does.
TEST(Dispatch, StateAnswersMarkTheirProfilesForThePageAndNoOtherAnswerDoes) {
  TempHome home;
  shell::TaskRuntime runtime;
  shell::InOrder in_order;
  // The services are built in this process, without the driver, to see exactly what
  // dispatch_command hands the responder.
  const CommandServices services{std::make_shared<StateStore>(home.app_dir()), runtime, in_order};
  auto call = [&](const std::string& command, json args) {
    std::promise<Marked> answer;
    shell::Request request(command, std::move(args), nullptr, {},
                           std::make_unique<MarkedResponder>(answer));
    // dispatch_command must return true for each command here. The future's get() then waits until
    // a responder method has run.
    EXPECT_TRUE(dispatch_command(services, request)) << command;
    return answer.get_future().get();
  };
  const Marked loaded = call("load_profiles", json::object());  // a StateJson
  ASSERT_TRUE(loaded.kept_list) << loaded.text;
  // With no stored profiles, the list at the marked offset is the empty "[]".
  EXPECT_EQ(loaded.text.substr(*loaded.kept_list, 2), "[]");

  const Marked created = call("create_profile", {{"name", "A [b]"}});  // an AppState
  ASSERT_TRUE(created.kept_list) << created.text;
  // ordered_json keeps the text's key order, so the profiles dump can be compared character for
  // character with the marked span, brackets in the name included.
  const auto state = nlohmann::ordered_json::parse(created.text);
  EXPECT_EQ(created.text.substr(*created.kept_list, state["profiles"].dump().size()),
            state["profiles"].dump());
  const std::string id = state["profiles"][0]["id"];

  // None of these answers is a state: saving answers null, and the other two answer a folder path
  // and an export. Each must succeed and carry no mark.
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"save_state_cmd", {{"state", json::parse(created.text)}}},
           {"get_profile_mods_dir", {{"profileId", id}}},
           {"export_profile_config", {{"profileId", id}}}}) {
    const Marked other = call(command, args);
    EXPECT_FALSE(other.kept_list) << command << ": " << other.text;
    EXPECT_FALSE(other.text.starts_with("err")) << command << ": " << other.text;
  }
}

// Saving writes two-space indented JSON. The absent active_profile_id is written as null in its
// place, and the unknown profile field "extra" is kept after "mods".
TEST(Dispatch, SaveStateWritesThePrettyForm) {
  TempHome home;
  Bridge bridge;
  json state = {{"profiles",
                 {{{"id", "a"}, {"name", "Main \"1\""}, {"mods", json::array()}, {"extra", true}}}},
                {"backend_url", "http://h:1"}};
  // A successful save answers ok with null.
  EXPECT_EQ(bridge.call("save_state_cmd", {{"state", state}})["ok"], nullptr);
  EXPECT_EQ(read_file(home.state_file()),
            "{\n"
            "  \"active_profile_id\": null,\n"
            "  \"profiles\": [\n"
            "    {\n"
            "      \"id\": \"a\",\n"
            "      \"name\": \"Main \\\"1\\\"\",\n"
            "      \"mods\": [],\n"
            "      \"extra\": true\n"
            "    }\n"
            "  ],\n"
            "  \"backend_url\": \"http://h:1\"\n"
            "}");
  json loaded = bridge.call("load_profiles")["ok"];
  // The escaped quotes in the name survive the round trip.
  EXPECT_EQ(loaded["profiles"][0]["name"], "Main \"1\"");
  EXPECT_EQ(bridge.finish(), 0);
}

TEST(Dispatch, UnreadableStateIsNeverOverwritten) {
  TempHome home;
  const std::string bad = "\xEF\xBB\xBF{\"profiles\": [], \"backend_url\": \"x\"}";
  write_file(home.state_file(), bad);
  Bridge bridge;
  // An unreadable file still lets loading answer the default state.
  EXPECT_EQ(bridge.call("load_profiles")["ok"], kDefaultState);
  // Saving refuses with the reading's error rather than replacing the file.
  json err = bridge.call("save_state_cmd", {{"state", kDefaultState}})["err"];
  ASSERT_TRUE(err.is_string());
  EXPECT_NE(err.get<std::string>().find("expected value at line 1 column 1"), std::string::npos)
      << err;
  // The unreadable file stays byte for byte as it was.
  EXPECT_EQ(read_file(home.state_file()), bad);
}

TEST(Driver, SurvivesAnyLineAndAnswersInOrder) {
  TempHome home;
  int code = -1;
  // The whole input goes to one driver run, and code receives its exit code.
  auto lines = run_bridge(
      "not json\n"
      "[1,2]\n"
      "\n"
      "{\"id\": 1}\n"
      "{\"id\": 2, \"cmd\": 7}\n"
      "{\"id\": \"x\", \"cmd\": \"nope\"}\n"
      "{\"id\": 3, \"cmd\": \"load_profiles\", \"bytes\": [300]}\n"
      "{\"id\": 4, \"cmd\": \"load_profiles\"}\n",
      &code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(lines.size(), 8u);
  // The first five lines (not JSON, a list, empty, no cmd, a non-text cmd) give no usable id, so
  // each answer has a null id and an error text.
  for (int i = 0; i < 5; ++i) {
    json line = json::parse(lines[i]);
    EXPECT_TRUE(line["id"].is_null()) << lines[i];
    EXPECT_TRUE(line["err"].is_string()) << lines[i];
  }
  // A text id is echoed back as given.
  EXPECT_EQ(lines[5], R"({"id": "x", "err": "Command nope not found"})");
  // 300 does not fit in a byte, so unlike the earlier [1, 2] payload this line is refused.
  EXPECT_TRUE(json::parse(lines[6])["err"].is_string());
  // The envelope puts a space after each colon, while the ok value is written compact.
  EXPECT_EQ(
      lines[7],
      R"({"id": 4, "ok": {"active_profile_id":null,"profiles":[],"backend_url":"http://127.0.0.1:5000"}})");
}

// A list nested `depth` levels deep around `inner`: [[...[inner]...]].
std::string nested(std::size_t depth, const std::string& inner = "") {
  // For example, depth 3 with inner "1" gives "[[[1]]]".
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(Driver, DeeplyNestedValuesAreRefusedAndTheDriverLivesOn) {
  TempHome home;
  const std::size_t deep = 100'000;
  // The limit is 128 levels. nested(128) still reads and fails only as the wrong type, while
  // nested(129) is refused as too deep.
  const std::string too_deep = "value nested more than 128 levels deep";
  auto invalid = [&](const std::string& key, const std::string& command) {
    return "invalid args `" + key + "` for command `" + command + "`: " + too_deep;
  };
  struct Case {
    std::string line;
    std::string err;
  };
  const std::string mod_args = R"("profileId": "P", "fileName": "f.bin", "modBytes": [1, 2], )";
  // Each case nests under a different key and command, and the key is named in the error. Cases 1
  // to 5 are 100000 levels deep, far past the limit.
  const Case cases[] = {
      {R"({"id": 1, "cmd": "create_profile", "args": {"name": )" + nested(deep) + "}}",
       invalid("name", "create_profile")},
      // A byte list at the bottom is carried as a binary value inside the nesting.
      {R"({"id": 2, "cmd": "create_profile", "args": {"name": )" + nested(deep, "1, 2") + "}}",
       invalid("name", "create_profile")},
      {R"({"id": 3, "cmd": "save_state_cmd", "args": {"state": {"profiles": )" + nested(deep) +
           R"(, "backend_url": "x"}}})",
       invalid("state", "save_state_cmd")},
      {R"({"id": 4, "cmd": "install_mod_to_profile", "args": {)" + mod_args +
           R"("modRef": {"name": )" + nested(deep) + "}}}",
       invalid("modRef", "install_mod_to_profile")},
      {R"({"id": 5, "cmd": "plugin:event|emit", "args": {"event": "e", "payload": )" +
           nested(deep, "7") + "}}",
       invalid("payload", "plugin:event|emit")},
      {R"({"id": 6, "cmd": "create_profile", "args": {"name": )" + nested(128) + "}}",
       "invalid args `name` for command `create_profile`: invalid type: sequence, expected a "
       "string"},
      {R"({"id": 7, "cmd": "create_profile", "args": {"name": )" + nested(129) + "}}",
       invalid("name", "create_profile")},
  };
  // One line at a time: a command that runs off the driver's thread answers after the inline
  // ones sent behind it.
  Bridge bridge;
  std::vector<std::string> lines;
  // One line is sent and its raw answer awaited before the next, so lines[i] pairs with cases[i].
  // If no line arrives, an empty text is stored.
  auto answer = [&](const std::string& line) {
    bridge.send_line(line);
    lines.push_back(bridge.next_raw_line().value_or(""));
  };
  for (const Case& c : cases) answer(c.line);
  // Here the id itself is too deep to echo, so the answer's id is null.
  answer(R"({"id": )" + nested(deep, "1") + R"(, "cmd": "load_profiles"})");
  // A plain request afterwards shows the driver still answers.
  answer(R"({"id": 8, "cmd": "load_profiles"})");
  EXPECT_EQ(bridge.finish(), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const json line = json::parse(lines[i]);
    // Case i was sent with id i + 1.
    EXPECT_EQ(line["id"], i + 1);
    EXPECT_EQ(line["err"], cases[i].err) << i;
  }
  EXPECT_EQ(lines[std::size(cases)], R"({"id": null, "err": "\"id\" is nested too deeply"})");
  EXPECT_EQ(json::parse(lines.back())["ok"], kDefaultState);
  // None of these refused lines wrote anything.
  EXPECT_FALSE(std::filesystem::exists(home.app_dir()));
}

}  // namespace
}  // namespace tarnwick::testing
