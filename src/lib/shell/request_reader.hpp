// The one reading of the page's messages as requests, for the window and the headless driver
// alike: {"id", "cmd", "args"} or {"id", "cmd", "bytes"}, byte lists taken out as they stream in.
#pragma once

#include <expected>
#include <string>

#include "shell/byte_lists.hpp"
#include "shell/request.hpp"

namespace tarnwick::shell {

// Who says where a message comes from.
enum class Sender {
  // The message itself: "window" (default "main") and "origin" ("local", the default, or a
  // remote page's address). The headless driver's lines are read so.
  message,
  // The channel it came by: a web view knows its page, and the page's word is not taken.
  channel,
};

// A message read as a request, before its front end makes the request with a window and a
// responder.
struct PageRequest {
  std::string command;
  RequestBody body = nlohmann::json::object();
  Origin origin;                // the local page, unless the message says otherwise
  std::string id = "null";      // the call's id as JSON text, to echo in the answer
  std::string window = "main";  // the label of the window the message names
};

// The request of `message`, or why it is none. Byte lists among the arguments stay binary
// values for the program's own commands (names without a "family:" prefix); plugin and driver
// commands, and the id, get them as lists of numbers.
std::expected<PageRequest, std::string> read_request(ScannedLine message, Sender sender);

}  // namespace tarnwick::shell
