// How a state answer goes to the page short: its list of profiles, which the page keeps.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarnwick {

// The offset of the profiles list in `answer_json` when it is a state as the commands answer
// it, in any order of its members; none for any other answer (see shell::AnswerDelta).
std::optional<std::size_t> state_profiles_list(std::string_view answer_json);

}  // namespace tarnwick
