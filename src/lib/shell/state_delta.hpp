// Answers that carry the program's state, sent to one page as a change against the state that
// page was last sent: each profile whose text is unchanged goes as the index it had in that
// state, so the page's bridge script parses only the profiles that changed and keeps the
// objects of the others. The headless driver's answers are written as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::shell {

// Where the profiles of a state's JSON text lie: the list's brackets and each element's span.
struct StateLayout {
  std::size_t open = 0;                                       // the offset of the list's "["
  std::size_t close = 0;                                      // the offset of its "]"
  std::vector<std::pair<std::size_t, std::size_t>> profiles;  // (offset, length)
};

// The layout of `text` when it is a state as the native side writes its answers (compact,
// "active_profile_id" first, then "profiles"); none for any other text.
std::optional<StateLayout> state_layout(std::string_view text);

class StateDelta {
 public:
  // The answer message for call `id_json` with the result `value_json`, for the page of load
  // `load`. A state goes as {"id", "state": {"head", "profiles"}}: "head" is the state with an
  // empty profile list, "profiles" lists for each profile either the index of the same text in
  // the last state encoded for this load, or the profile itself. Any other result goes as
  // {"id", "ok"}. Messages must reach the page in the order they were encoded.
  std::string answer(std::uint64_t load, std::string_view id_json, std::string value_json);

 private:
  std::uint64_t load_ = 0;
  bool known_ = false;  // whether `text_` is the last state encoded for `load_`
  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>> profiles_;
};

}  // namespace tarnwick::shell
