// Walking request values: how deep they nest, and the byte lists held among them as binary
// values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace tarnwick::shell {

// Request values are walked with explicit stacks, never by recursion, so that no nesting of
// the page's JSON can exhaust the thread's stack. Values nested deeper than this are refused
// where they are read as arguments or echoed back.
inline constexpr std::size_t kMaxNesting = 128;

// Calls `visit` on every value inside `value` (not on `value` itself), depth first; stops and
// gives true as soon as `visit` does, or when containers open more than `limit` levels deep.
template <class Visit>
bool walk_json(const nlohmann::json& value, std::size_t limit, Visit visit) {
  if (!value.is_structured()) return false;
  if (limit == 0) return true;
  using Range = std::pair<nlohmann::json::const_iterator, nlohmann::json::const_iterator>;
  std::vector<Range> open{{value.cbegin(), value.cend()}};
  while (!open.empty()) {
    Range& range = open.back();
    if (range.first == range.second) {
      open.pop_back();
      continue;
    }
    const nlohmann::json& element = *range.first++;
    if (visit(element)) return true;
    if (element.is_structured()) {
      if (open.size() >= limit) return true;
      open.emplace_back(element.cbegin(), element.cend());
    }
  }
  return false;
}

// True when arrays or objects in `value` open more than `limit` levels deep ([] is one level).
inline bool nested_deeper_than(const nlohmann::json& value, std::size_t limit) {
  return walk_json(value, limit, [](const nlohmann::json&) { return false; });
}

// A byte list among the JSON arguments may be held as a JSON binary value in place of its list of
// numbers (the headless driver reads byte lists so). True when `value` holds such a value.
inline bool holds_binary(const nlohmann::json& value) {
  if (value.is_binary()) return true;
  return walk_json(value, static_cast<std::size_t>(-1),
                   [](const nlohmann::json& element) { return element.is_binary(); });
}

// `value` with every binary value written out as its list of numbers, changed in place.
inline nlohmann::json byte_lists_as_arrays(nlohmann::json value) {
  std::vector<nlohmann::json*> pending{&value};
  while (!pending.empty()) {
    nlohmann::json* current = pending.back();
    pending.pop_back();
    if (current->is_binary()) {
      nlohmann::json list(static_cast<const std::vector<std::uint8_t>&>(current->get_binary()));
      *current = std::move(list);
    } else if (current->is_structured()) {
      for (nlohmann::json& element : *current) pending.push_back(&element);
    }
  }
  return value;
}

}  // namespace tarnwick::shell
