// Answer forms: each command result kind as the JSON text the page receives.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "app/state_answer.hpp"
#include "base/json_value_text.hpp"
#include "commands/records.hpp"
#include "commands/smapi.hpp"
#include "commands/state_store.hpp"
#include "shell/request.hpp"

namespace tarnwick {

// A state goes with its list of profiles marked, to be sent short.
inline shell::ResultJson to_answer_json(AppState state) {
  return state_result(app_state_to_json_response(std::move(state)));
}

inline shell::ResultJson to_answer_json(StateJson state) {
  return state_result(std::move(state.text));
}

inline std::string to_answer_json(const std::string& text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

inline std::string to_answer_json(const std::optional<std::string>& text) {
  return text ? to_answer_json(*text) : std::string("null");
}

inline std::string to_answer_json(bool value) { return value ? "true" : "false"; }

inline std::string to_answer_json(const SmapiStatus& status) {
  return smapi_status_to_json(status);
}

// A body without an error path.
template <class R>
void answer(shell::Request& request, R&& result) {
  request.resolve(to_answer_json(std::forward<R>(result)));
}

template <class R>
void answer(shell::Request& request, std::expected<R, std::string>&& result) {
  if (!result) return request.reject(std::move(result.error()));
  if constexpr (std::is_void_v<R>) {
    request.resolve("null");
  } else {
    request.resolve(to_answer_json(std::move(*result)));
  }
}

}  // namespace tarnwick
