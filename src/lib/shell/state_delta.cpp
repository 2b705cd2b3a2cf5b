/*
 * Encodes state answers as changes against the last state sent to the same load. state_layout
 * finds the profile list by skipping over values with json_scan instead of parsing them. answer
 * then writes a head with an empty list and, for each profile, either its index in the held state
 * or its text. Each state answer becomes the base for the next; other results leave the base
 * unchanged.
 */
#include "shell/state_delta.hpp"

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

void append_view(std::string& out, std::string_view text,
                 const std::pair<std::size_t, std::size_t>& span) {
  out.append(text.substr(span.first, span.second));
}

}  // namespace

std::optional<StateLayout> state_layout(std::string_view text) {
  constexpr std::string_view kStart = "{\"active_profile_id\":";
  constexpr std::string_view kProfiles = ",\"profiles\":[";
  if (!text.starts_with(kStart)) return std::nullopt;
  std::size_t i = skip_value(text, kStart.size());
  if (i == kEnd || text.substr(i, kProfiles.size()) != kProfiles) return std::nullopt;
  StateLayout layout;
  // Example: for {"active_profile_id":1,"profiles":[{"a":1}]} the id value ends at 22, open is 34,
  // the one profile spans (35, 7) and close is 42.
  layout.open = i + kProfiles.size() - 1;
  i = layout.open + 1;
  if (i < text.size() && text[i] == ']') {
    layout.close = i;
    return layout;
  }
  for (;;) {
    if (i >= text.size() || text[i] != '{') return std::nullopt;
    const std::size_t end = skip_value(text, i);
    // Each profile must be followed by ',' or ']' inside the text.
    if (end == kEnd || end >= text.size()) return std::nullopt;
    layout.profiles.emplace_back(i, end - i);
    if (text[end] == ']') {
      layout.close = end;
      return layout;
    }
    if (text[end] != ',') return std::nullopt;
    i = end + 1;
  }
}

std::string StateDelta::answer(std::uint64_t load, std::string_view id_json,
                               std::string value_json) {
  std::optional<StateLayout> layout = state_layout(value_json);
  // A result that is not a state goes out whole, and the held base stays as it was.
  if (!layout) return answer_message(id_json, true, value_json);
  const std::string_view text = value_json;
  const std::string_view held = text_;
  // The held state serves as a base only for the same load; for any other load, every profile is
  // sent whole.
  const bool base = known_ && load_ == load;

  // Profiles of the held state by the length of their text, built at the first profile that
  // is not where it was.
  std::unordered_multimap<std::size_t, std::size_t> by_length;
  auto held_index = [&](std::size_t k, std::string_view profile) -> std::optional<std::size_t> {
    if (!base) return std::nullopt;
    // The same position is tried first, because an unchanged list keeps each profile where it was.
    if (k < profiles_.size() && held.substr(profiles_[k].first, profiles_[k].second) == profile) {
      return k;
    }
    if (by_length.empty()) {
      for (std::size_t j = 0; j < profiles_.size(); ++j) by_length.emplace(profiles_[j].second, j);
    }
    auto [first, last] = by_length.equal_range(profile.size());
    for (auto it = first; it != last; ++it) {
      const auto& span = profiles_[it->second];
      if (held.substr(span.first, span.second) == profile) return it->second;
    }
    return std::nullopt;
  };

  std::string message;
  message.reserve(64 + id_json.size() + text.size());
  message += "{\"id\":";
  message += id_json;
  message += ",\"state\":{\"head\":";
  // The head is the state with the list's contents cut out, leaving "[" followed by "]".
  message.append(text.substr(0, layout->open + 1));
  message.append(text.substr(layout->close));
  message += ",\"profiles\":[";
  for (std::size_t k = 0; k < layout->profiles.size(); ++k) {
    if (k > 0) message += ',';
    const auto& span = layout->profiles[k];
    if (auto index = held_index(k, text.substr(span.first, span.second))) {
      message += std::to_string(*index);
    } else {
      append_view(message, text, span);
    }
  }
  message += "]}}";

  // This state and its spans become the base for the next answer to this load.
  load_ = load;
  known_ = true;
  text_ = std::move(value_json);
  profiles_ = std::move(layout->profiles);
  return message;
}

}  // namespace tarnwick::shell
