/*
 * Turns one scanned line into a PageRequest, or into the refusal text for the first check it
 * fails: valid JSON, an object, a string "cmd". The body comes from "bytes" if present, else from
 * "args", else stays an empty object; window and origin are read only from a message that speaks
 * for itself.
 */
#include "shell/request_reader.hpp"

#include <utility>

#include "shell/json_walk.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell {

using nlohmann::json;

namespace {

std::unexpected<std::string> refused(std::string_view why) {
  return std::unexpected(std::string(why));
}

}  // namespace

std::expected<PageRequest, std::string> read_request(ScannedLine message_text, Sender sender) {
  json message = parse_scanned(std::move(message_text));
  if (message.is_discarded()) return refused(texts::kRequestNotJson);
  if (!message.is_object()) return refused(texts::kRequestNotObject);
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return refused(texts::kRequestNoCommand);

  PageRequest read;
  read.command = cmd->get<std::string>();
  // When a message holds both "bytes" and "args", "bytes" wins and "args" is ignored.
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (bytes->is_binary()) {
      read.body = Bytes(std::move(bytes->get_binary()));
    } else {
      if (!bytes->is_array()) return refused(texts::kBytesNotList);
      auto payload = byte_list(*bytes);
      if (!payload) return refused(texts::kBytesNotByte);
      read.body = std::move(*payload);
    }
  } else if (auto args = message.find("args"); args != message.end()) {
    // A name without ':' is the program's own command and keeps binary values; any prefixed name
    // gets lists of numbers.
    if (read.command.find(':') == std::string::npos) {
      read.body = std::move(*args);
    } else {
      read.body = byte_lists_as_arrays(std::move(*args));
    }
  }

  if (sender == Sender::message) {
    if (auto window = message.find("window"); window != message.end()) {
      if (!window->is_string()) return refused(texts::kWindowNotString);
      read.window = window->get<std::string>();
    }
    if (auto origin = message.find("origin"); origin != message.end()) {
      if (!origin->is_string()) return refused(texts::kOriginNotString);
      // Only the exact string "local" keeps the default; any other string, even an empty one,
      // marks a remote page at that address.
      if (*origin != "local") read.origin = Origin{false, origin->get<std::string>()};
    }
  }

  // The id is echoed in the answer, so it must be shallow enough to write out.
  if (auto id = message.find("id"); id != message.end()) {
    if (nested_deeper_than(*id, kMaxNesting)) return refused(texts::kIdTooDeep);
    // Kept as compact text; a message with no "id" leaves "null" to be echoed.
    read.id = byte_lists_as_arrays(std::move(*id)).dump();
  }
  return read;
}

}  // namespace tarnwick::shell
