/*
 * Pairs a state's JSON text with where shell::member_value finds its "profiles" member, or none.
 */
#include "app/state_answer.hpp"

#include <optional>

#include "shell/answer_delta.hpp"

namespace tarnwick {

shell::ResultJson state_result(std::string state_json) {
  std::optional<std::size_t> list = shell::member_value(state_json, "profiles");
  return {std::move(state_json), list};
}

}  // namespace tarnwick
