#include "app/state_answer.hpp"

#include "shell/answer_delta.hpp"

namespace tarnwick {

std::optional<std::size_t> state_profiles_list(std::string_view answer_json) {
  if (!shell::member_value(answer_json, "active_profile_id")) return std::nullopt;
  std::optional<std::size_t> list = shell::member_value(answer_json, "profiles");
  if (!list || *list >= answer_json.size() || answer_json[*list] != '[') return std::nullopt;
  return list;
}

}  // namespace tarnwick
