// Answers sent short: an answer whose text holds a list that the page keeps goes to that page
// as a change against the list it was last sent. Each element whose text is unchanged goes as
// the index it had there, so the page parses only the elements that changed and keeps the
// objects of the others. Which answers hold such a list, and where, the program says with each
// result (ResultJson); the shell reads no member of them. The headless driver's answers are
// written as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::shell {

// The offset of the value of the member `key` of the object `object_json` (compact JSON as the
// native side writes it, keys without escapes), in any place among its members; none when the
// text is no such object or has no such member.
std::optional<std::size_t> member_value(std::string_view object_json, std::string_view key);

// Where the elements of a list lie: its brackets and each element's span.
struct ListLayout {
  std::size_t open = 0;                                       // the offset of the list's "["
  std::size_t close = 0;                                      // the offset of its "]"
  std::vector<std::pair<std::size_t, std::size_t>> elements;  // (offset, length)
};

// The layout of the list of objects at `open` in `text` (compact JSON); none when no such list
// starts there.
std::optional<ListLayout> list_layout(std::string_view text, std::size_t open);

class AnswerDelta {
 public:
  // The answer message for call `id_json` with the result `value_json`, for the page of load
  // `load`. A result with a list to send short, its "[" at `kept_list`, goes as
  // {"id", "short": {"head", "items"}}:
  // "head" is the result with that list empty, "items" lists for each element either the
  // index of the same text in the last list encoded for this load, or the element itself. Any
  // other result goes as {"id", "ok"}. Messages must reach the page in the order they were
  // encoded.
  std::string answer(std::uint64_t load, std::string_view id_json, std::string value_json,
                     std::optional<std::size_t> kept_list = std::nullopt);

 private:
  std::uint64_t load_ = 0;
  bool known_ = false;  // whether `text_` holds the last list encoded for `load_`
  std::string text_;
  std::vector<std::pair<std::size_t, std::size_t>> elements_;
};

}  // namespace tarnwick::shell
