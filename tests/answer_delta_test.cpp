// Answers that carry the state go to the page as a change against the last state it was sent:
// the page, rebuilding each one as its state layer does, must get exactly the answer's value.
#include "shell/answer_delta.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/state_answer.hpp"

namespace tarnwick::shell {
namespace {

using nlohmann::json;

// What the page does with a message: the state rebuilt from the head, the profiles it sent and
// those it names by index in the last state.
struct Page {
  std::vector<json> last;
  std::size_t referenced = 0;  // profiles named by index in the last message

  json take(const std::string& message) {
    json m = json::parse(message);
    if (!m.contains("short")) return m.at("ok");
    json state = m["short"]["head"];
    json profiles = json::array();
    referenced = 0;
    for (const json& p : m["short"]["items"]) {
      if (p.is_number()) {
        profiles.push_back(last.at(p.get<std::size_t>()));
        ++referenced;
      } else {
        profiles.push_back(p);
      }
    }
    last.assign(profiles.begin(), profiles.end());
    state["profiles"] = profiles;
    return state;
  }
};

std::string profile(int n, const std::string& extra = "") {
  return R"({"id":"p)" + std::to_string(n) + R"(","name":"Profile ]} \"quoted\\\" )" +
         std::to_string(n) + R"(","mods":[{"name":"A [mod]","version":"1.0","hash":"h)" +
         std::to_string(n) + R"(","file_name":"a.dll"}])" + extra + "}";
}

std::string state(const std::vector<std::string>& profiles, const std::string& active = "\"p1\"") {
  std::string text = R"({"active_profile_id":)" + active + R"(,"profiles":[)";
  for (std::size_t i = 0; i < profiles.size(); ++i) text += (i ? "," : "") + profiles[i];
  return text + R"(],"backend_url":"http://127.0.0.1:5000","future":{"list":[1,"]"]}})";
}

// Where a state's profiles lie, found as the program tells the shell.
std::optional<ListLayout> state_layout(std::string_view text) {
  const std::optional<std::size_t> open = state_result(std::string(text)).kept_list;
  return open ? list_layout(text, *open) : std::nullopt;
}

// The message for a state answer, marked as the program marks it.
std::string state_answer(AnswerDelta& delta, std::uint64_t load, const std::string& id,
                         const std::string& value) {
  ResultJson result = state_result(value);
  return delta.answer(load, id, std::move(result.text), result.kept_list);
}

TEST(StateLayout, FindsEachProfileOfAStateAndNoListInAText) {
  const std::string text = state({profile(1), profile(2, R"(,"other":{"a":[{"b":"}"}]})")});
  auto layout = state_layout(text);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->elements.size(), 2u);
  EXPECT_EQ(text.substr(layout->elements[0].first, layout->elements[0].second), profile(1));
  EXPECT_EQ(text.substr(layout->elements[1].first, layout->elements[1].second),
            profile(2, R"(,"other":{"a":[{"b":"}"}]})"));
  EXPECT_EQ(text[layout->open], '[');
  EXPECT_EQ(text.substr(layout->close, 16), R"(],"backend_url":)");

  auto empty = state_layout(state({}, "null"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->elements.empty());

  // Members in another order, and one before them.
  const std::string reordered =
      R"({"x":{"profiles":[]},"profiles":[)" + profile(1) + R"(],"active_profile_id":"p1"})";
  auto moved = state_layout(reordered);
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->elements.size(), 1u);
  EXPECT_EQ(reordered.substr(moved->elements[0].first, moved->elements[0].second), profile(1));

  for (std::string other : {std::string("null"), std::string(R"("{\"active_profile_id\":")"),
                            std::string(R"({"installed":true})"),
                            std::string(R"({"active_profile_id":"p1","profiles":[{"id":"p)"),
                            std::string(R"({"active_profile_id":"p1","profiles":{}})")}) {
    EXPECT_FALSE(state_layout(other)) << other;
  }
}

TEST(StateDelta, SendsOnlyTheProfilesThatChangedAndThePageRebuildsEachStateExactly) {
  AnswerDelta delta;
  Page page;
  struct Step {
    std::uint64_t load;
    std::string value;
    std::size_t referenced;  // profiles the message names by index
  };
  const std::vector<Step> steps = {
      {1, state({profile(1), profile(2), profile(3)}), 0},
      // One profile changed: the others by index.
      {1, state({profile(1), profile(2, R"(,"x":1)"), profile(3)}), 2},
      // Nothing changed but the active profile.
      {1, state({profile(1), profile(2, R"(,"x":1)"), profile(3)}, "\"p3\""), 3},
      // A profile deleted and one added: the others found where they moved.
      {1, state({profile(2, R"(,"x":1)"), profile(3), profile(4)}), 2},
      // Reordered.
      {1, state({profile(4), profile(2, R"(,"x":1)"), profile(3)}), 3},
      // Everything deleted, then a profile back.
      {1, state({}, "null"), 0},
      {1, state({profile(4)}), 0},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    EXPECT_EQ(page.take(state_answer(delta, step.load, std::to_string(i), step.value)),
              json::parse(step.value))
        << "step " << i;
    EXPECT_EQ(page.referenced, step.referenced) << "step " << i;
  }
}

TEST(StateDelta, OtherAnswersAndANewPageGetNoReferences) {
  AnswerDelta delta;
  Page page;
  const std::string s = state({profile(1), profile(2)});
  page.take(state_answer(delta, 1, "1", s));
  // Other results go as they are and leave the last state alone.
  EXPECT_EQ(delta.answer(1, "2", R"({"installed":true})"), R"({"id":2,"ok":{"installed":true}})");
  EXPECT_EQ(delta.answer(1, "3", "null"), R"({"id":3,"ok":null})");
  page.take(state_answer(delta, 1, "4", s));
  EXPECT_EQ(page.referenced, 2u);

  // A result that the program does not mark goes whole, even one with a state's members.
  EXPECT_EQ(delta.answer(1, "6", s), R"({"id":6,"ok":)" + s + "}");
  page.take(state_answer(delta, 1, "7", s));
  EXPECT_EQ(page.referenced, 2u);

  // A new page (load) knows no earlier state: its first one comes whole.
  Page fresh;
  EXPECT_EQ(fresh.take(state_answer(delta, 2, "1", s)), json::parse(s));
  EXPECT_EQ(fresh.referenced, 0u);
  // A late answer for the old page is encoded for nobody's base but its own.
  state_answer(delta, 1, "5", s);
  EXPECT_EQ(fresh.take(state_answer(delta, 2, "2", s)), json::parse(s));
  EXPECT_EQ(fresh.referenced, 0u);
}

}  // namespace
}  // namespace tarnwick::shell
