/*
 * Implements the recording desktop: each dialog or open action appends one JSON record to the log
 * under the mutex. Dialogs that return a choice take the oldest queued answer, or null when none
 * is queued, so an answer must be queued before the dialog it is meant for. Each completion
 * callback runs inside the call, before it returns.
 */
#include "shell/stand_in_desktop.hpp"

#include "shell/json_walk.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell {

using nlohmann::json;

namespace {

json filters_json(const FileDialogOptions& options) {
  json filters = json::array();
  for (const auto& f : options.filters)
    filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
  return filters;
}

}  // namespace

void RecordingDesktop::message(const MessageOptions& options, std::function<void()> done) {
  record({{"action", "message"}, {"text", options.text}, {"title", options.title}});
  done();
}

void RecordingDesktop::question(const MessageOptions& options, std::function<void(bool)> done) {
  record({{"action", "question"}, {"text", options.text}, {"title", options.title}});
  json answer = next_answer();
  // An absent or non-boolean answer counts as no.
  done(answer.is_boolean() && answer.get<bool>());
}

void RecordingDesktop::open_file(const FileDialogOptions& options,
                                 std::function<void(std::vector<std::string>)> done) {
  record({{"action", "open_file"},
          {"filters", filters_json(options)},
          {"multiple", options.multiple}});
  json answer = next_answer();
  std::vector<std::string> paths;
  // A string is one path, an array keeps only its string elements, and anything else, null
  // included, gives no paths.
  if (answer.is_string()) paths.push_back(answer.get<std::string>());
  if (answer.is_array()) {
    for (const json& p : answer) {
      if (p.is_string()) paths.push_back(p.get<std::string>());
    }
  }
  done(std::move(paths));
}

void RecordingDesktop::save_file(const FileDialogOptions& options,
                                 std::function<void(std::optional<std::string>)> done) {
  record({{"action", "save_file"},
          {"filters", filters_json(options)},
          {"defaultPath", options.default_path}});
  json answer = next_answer();
  // Any answer that is not a string gives no path.
  done(answer.is_string() ? std::optional<std::string>(answer.get<std::string>()) : std::nullopt);
}

std::optional<std::string> RecordingDesktop::open_with_default_handler(const std::string& target) {
  record({{"action", "open"}, {"target", target}});
  // Nothing is opened; the action is only logged.
  return std::nullopt;
}

std::optional<std::string> RecordingDesktop::reveal_in_file_manager(const std::string& path) {
  record({{"action", "reveal"}, {"target", path}});
  return std::nullopt;
}

void RecordingDesktop::queue_answer(json answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

json RecordingDesktop::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

json RecordingDesktop::next_answer() {
  std::lock_guard lock(mutex_);
  // With nothing queued, every dialog reads null.
  if (answers_.empty()) return json();
  json answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void RecordingDesktop::record(json action) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(action));
}

bool answer_stand_in_request(RecordingDesktop& desktop, Request& request) {
  // Returning false leaves any request without the prefix for the caller to route elsewhere.
  if (!request.command.starts_with(kStandInPrefix)) return false;
  if (request.command == "bridge:queue_dialog_answer") {
    const json* args = std::get_if<json>(&request.body);
    // Arguments nested too deep are refused before anything is queued.
    if (args && nested_deeper_than(*args, kMaxNesting)) {
      request.reject(texts::kNestedTooDeep);
      return true;
    }
    // Only the object's "answer" member is queued; a missing member, arguments that are not an
    // object, or a byte body queue null.
    desktop.queue_answer(args && args->is_object() ? args->value("answer", json()) : json());
    request.resolve("null");
  } else if (request.command == "bridge:desktop_log") {
    request.resolve(desktop.log().dump());
  } else {
    // An unknown bridge name is still answered here, so true is returned.
    request.reject("unknown driver request " + request.command);
  }
  return true;
}

}  // namespace tarnwick::shell
