// The script that the shell runs in the page before the page's own scripts. It offers the
// page `window.tarnwick` with `invoke(name, args)`, `listen(event, handler)` and
// `unlisten(event, eventId)` over one message channel, with an id per call, and
// `expandShortAnswers(fn)`, by which the page gives the function that makes each short answer
// ({"head", "items"}, see AnswerDelta) whole, in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::shell {

// The body of the one fixed function that hands the native side's messages to the page's
// receiver (defined by the page script). It is called with the messages as one JSON text of a
// list in its argument `messages`, so no script is compiled for the messages themselves: answers
// {"id", "ok" | "err" | "short"} ("short" as AnswerDelta writes it) and events
// {"handler", "event"}, handled in order.
inline constexpr std::string_view kPageDelivery = "window.__tarnwick_receive(messages);";
inline constexpr std::string_view kPageDeliveryArgument = "messages";

// The script, given the backend's JavaScript function that posts one text to the native side.
std::string page_script(std::string_view post_function);

// The text handed to the page's receiver: the messages (JSON texts) as one JSON list, in order.
std::string page_messages_json(std::vector<std::string> messages_json);

// The id of a call message as JSON text, read from the message's start without parsing the
// rest ({"id":12,... as the script writes it); none when it does not start so.
std::optional<std::string> leading_call_id(std::string_view message);

// The messages themselves.
std::string answer_message(std::string_view id_json, bool ok, std::string_view value_json);
std::string event_message(std::uint64_t handler, std::string_view event_json);

}  // namespace tarnwick::shell
