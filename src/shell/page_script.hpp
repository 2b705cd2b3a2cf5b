// The script that the shell runs in the page before the page's own scripts. It offers the
// page `window.tarnwick` with `invoke(name, args)`, `listen(event, handler)` and
// `unlisten(event, eventId)` over one message channel, with an id per call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::shell {

// The page's function that takes each message of the native side: an answer
// {"id", "ok" | "err"} or an event {"handler", "event"}.
inline constexpr std::string_view kPageReceiver = "__tarnwick_receive";

// The script, given the backend's JavaScript function that posts one text to the native side.
std::string page_script(std::string_view post_function);

// The script that hands messages (JSON texts) to the page in order, as one evaluation: a
// handler that throws does not keep the later messages from their handlers.
std::string page_messages_script(const std::vector<std::string>& messages_json);

// The id of a call message as JSON text, read from the message's start without parsing the
// rest ({"id":12,... as the script writes it); none when it does not start so.
std::optional<std::string> leading_call_id(std::string_view message);

// The messages themselves.
std::string answer_message(std::string_view id_json, bool ok, std::string_view value_json);
std::string event_message(std::uint64_t handler, std::string_view event_json);

}  // namespace tarnwick::shell
