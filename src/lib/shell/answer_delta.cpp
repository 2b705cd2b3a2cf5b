/*
 * Shortens answers whose result holds a list the page keeps, by scanning compact JSON text rather
 * than parsing it. member_value finds where a member's value starts, and list_layout finds the
 * brackets and element spans of a list of objects. answer writes the result with that list emptied
 * as the head, then gives each element as the index of an identical element in the held list or as
 * its own text. After each short answer the new text and spans replace the held ones, so each
 * short answer is compared with the previous one for the same load.
 */
#include "shell/answer_delta.hpp"

#include <unordered_map>

#include "base/json_scan.hpp"
#include "shell/page_script.hpp"

namespace tarnwick::shell {
namespace {

constexpr std::size_t kEnd = json_scan::kNoEnd;

// The offset just past the JSON value that starts at `at` (text the native side wrote, so
// valid JSON without white space), or kEnd when it runs past the text.
std::size_t skip_value(std::string_view text, std::size_t at) {
  return json_scan::value_end(text, at);
}

// The pair is (offset, length), as ListLayout keeps it, so its second part goes to substr as a
// length.
void append_view(std::string& out, std::string_view text,
                 const std::pair<std::size_t, std::size_t>& span) {
  out.append(text.substr(span.first, span.second));
}

}  // namespace

// Walks the members in order and skips each value that is not the key's. Example: in
// {"a":1,"b":[]} with key "b", the first key ends at the ":" at 4, the value 1 ends at the "," at
// 6, the next key ends at 10, and 11 is returned. A "}" or anything malformed ends the walk with
// none.
std::optional<std::size_t> member_value(std::string_view object_json, std::string_view key) {
  const std::string_view text = object_json;
  if (text.empty() || text[0] != '{') return std::nullopt;
  std::size_t i = 1;
  while (i < text.size() && text[i] == '"') {
    const std::size_t key_end = json_scan::string_end(text, i);
    if (key_end == kEnd || key_end >= text.size() || text[key_end] != ':') return std::nullopt;
    const std::string_view name = text.substr(i + 1, key_end - i - 2);
    if (name == key) return key_end + 1;
    const std::size_t end = skip_value(text, key_end + 1);
    if (end == kEnd || end >= text.size() || text[end] != ',') return std::nullopt;
    i = end + 1;
  }
  return std::nullopt;
}

// Every element must be an object, followed by "," or "]"; "[]" gives a layout with no elements.
// Example: [{"x":1},{}] at 0 gives elements (1,7) and (9,2) and close 11.
std::optional<ListLayout> list_layout(std::string_view text, std::size_t open) {
  if (open >= text.size() || text[open] != '[') return std::nullopt;
  ListLayout layout;
  layout.open = open;
  std::size_t i = open + 1;
  if (i < text.size() && text[i] == ']') {
    layout.close = i;
    return layout;
  }
  for (;;) {
    if (i >= text.size() || text[i] != '{') return std::nullopt;
    const std::size_t end = skip_value(text, i);
    if (end == kEnd || end >= text.size()) return std::nullopt;
    layout.elements.emplace_back(i, end - i);
    if (text[end] == ']') {
      layout.close = end;
      return layout;
    }
    if (text[end] != ',') return std::nullopt;
    i = end + 1;
  }
}

std::string AnswerDelta::answer(std::uint64_t load, std::string_view id_json,
                                std::string value_json, std::optional<std::size_t> kept_list) {
  std::optional<ListLayout> layout;
  if (kept_list) layout = list_layout(value_json, *kept_list);
  // A result with no kept list, or whose "[" there opens no list of objects, goes whole and leaves
  // the held list as it was.
  if (!layout) return answer_message(id_json, true, value_json);
  const std::string_view text = value_json;
  const std::string_view held = text_;
  // Indices refer to the held list only when it was encoded for this same load; otherwise every
  // element is written out.
  const bool base = known_ && load_ == load;

  // Elements of the held list by the length of their text, built at the first element that is
  // not where it was.
  std::unordered_multimap<std::size_t, std::size_t> by_length;
  // Same position first, so an unchanged list costs one comparison per element; otherwise only
  // held elements of equal length are compared. Example: held [A,B], new [B,C] gives items [1, C's
  // text].
  auto held_index = [&](std::size_t k, std::string_view element) -> std::optional<std::size_t> {
    if (!base) return std::nullopt;
    if (k < elements_.size() && held.substr(elements_[k].first, elements_[k].second) == element) {
      return k;
    }
    if (by_length.empty()) {
      for (std::size_t j = 0; j < elements_.size(); ++j) by_length.emplace(elements_[j].second, j);
    }
    auto [first, last] = by_length.equal_range(element.size());
    for (auto it = first; it != last; ++it) {
      const auto& span = elements_[it->second];
      if (held.substr(span.first, span.second) == element) return it->second;
    }
    return std::nullopt;
  };

  std::string message;
  message.reserve(64 + id_json.size() + text.size());
  message += "{\"id\":";
  message += id_json;
  message += ",\"short\":{\"head\":";
  message.append(text.substr(0, layout->open + 1));
  message.append(text.substr(layout->close));
  message += ",\"items\":[";
  for (std::size_t k = 0; k < layout->elements.size(); ++k) {
    if (k > 0) message += ',';
    const auto& span = layout->elements[k];
    if (auto index = held_index(k, text.substr(span.first, span.second))) {
      message += std::to_string(*index);
    } else {
      append_view(message, text, span);
    }
  }
  message += "]}}";

  // Replaced after every short answer, even across loads; elements_ holds offsets into text_, so
  // the two change together.
  load_ = load;
  known_ = true;
  text_ = std::move(value_json);
  elements_ = std::move(layout->elements);
  return message;
}

}  // namespace tarnwick::shell
