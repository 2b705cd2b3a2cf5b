// Fixed texts of the shell, spelled exactly as the page receives them.
#pragma once

#include <string>
#include <string_view>

#include "shell/json_walk.hpp"

namespace tarnwick::shell::texts {

inline constexpr std::string_view kPluginPrefix = "plugin:";

inline std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

inline std::string not_allowed_by_acl(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

// Any request from a page that is not the program's own embedded page.
inline std::string outside_page_refused(std::string_view name) {
  return "Command " + std::string(name) + " refused: only the program's own page may call it";
}

// A command that threw instead of answering; `reason` says what went wrong.
inline std::string command_failed(std::string_view name, std::string_view reason) {
  return "Command " + std::string(name) + " failed: " + std::string(reason);
}
inline constexpr std::string_view kOutOfMemory = "out of memory";
inline constexpr std::string_view kUnknownFailure = "an unknown error";

// A request whose message could not be read (out of memory); `reason` says why.
inline std::string unreadable_request(std::string_view reason) {
  return "request could not be read: " + std::string(reason);
}

// Why a message of the page, or a line of the headless driver, is no request.
inline constexpr std::string_view kRequestNotJson = "request is not valid JSON";
inline constexpr std::string_view kRequestNotObject = "request is not a JSON object";
inline constexpr std::string_view kRequestNoCommand = "request has no \"cmd\" string";
inline constexpr std::string_view kBytesNotList = "\"bytes\" is not a list";
inline constexpr std::string_view kBytesNotByte = "\"bytes\" holds a value that is not a byte";
inline constexpr std::string_view kWindowNotString = "\"window\" is not a string";
inline constexpr std::string_view kOriginNotString = "\"origin\" is not a string";
inline constexpr std::string_view kIdTooDeep = "\"id\" is nested too deeply";

// A request that was let go without an answer.
inline std::string never_answered(std::string_view name) {
  return "Command " + std::string(name) + " ended without an answer";
}

inline std::string not_offered(std::string_view name) {
  return "Command " + std::string(name) + " is not offered by this shell";
}

inline std::string url_not_in_scope(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

inline std::string open_url_refused(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

inline std::string shell_open_refused(std::string_view target) {
  return "Not allowed to open path " + std::string(target);
}

inline std::string forbidden_path(std::string_view path) {
  return "forbidden path: " + std::string(path) + " (the file-system scope admits no path)";
}

inline constexpr std::string_view kFsNoPath = "the file-system scope admits no path";

inline std::string invalid_args(std::string_view key, std::string_view command,
                                std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

// What each kind of argument expects, in "invalid type" and "invalid value" reasons.
inline constexpr std::string_view kExpectedString = "a string";
inline constexpr std::string_view kExpectedSequence = "a sequence";
inline constexpr std::string_view kExpectedByte = "u8";
inline constexpr std::string_view kExpectedInteger = "an integer";
inline constexpr std::string_view kExpectedU32 = "u32";
inline constexpr std::string_view kExpectedU64 = "u64";
inline constexpr std::string_view kExpectedEventTarget = "an event target";

// "Tarnwick/" and the program's version.
inline constexpr std::string_view kUserAgentProduct = "Tarnwick/";
// The HTTP plugin's `clientConfig` reasons.
inline constexpr std::string_view kMissingUrl = "missing field `url`";
inline constexpr std::string_view kInvalidDataByte = "invalid value in `data`, expected u8";
inline std::string unknown_resource(long long rid) {
  return "no HTTP request or body with id " + std::to_string(rid);
}
// A header or method that would change the request's shape on the wire (a CR LF starts a
// header of its own); `shown` is the offending name as a JSON string.
inline std::string header_refused(std::string_view shown) {
  return "header " + std::string(shown) +
         " was refused: a header name or value may not hold CR, LF or NUL";
}
inline std::string method_refused(std::string_view shown) {
  return "method " + std::string(shown) +
         " was refused: a method is one word of letters, digits and !#$%&'*+-.^_`|~";
}
// The bounds of the HTTP plugin's requests.
inline std::string request_stalled(std::string_view span) {
  return "The request was stopped: no data arrived for " + std::string(span);
}
inline std::string request_too_long(std::string_view span) {
  return "The request was stopped: it took longer than " + std::string(span);
}
inline std::string response_too_large(std::size_t cap_mib) {
  return "The response was stopped: it is larger than " + std::to_string(cap_mib) + " MiB";
}
inline constexpr std::string_view kRequestCancelled = "The request was cancelled";

inline std::string missing_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

inline std::string bytes_payload(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

// An argument, or a request's id, whose arrays and objects open too many levels deep.
inline const std::string kNestedTooDeep =
    "value nested more than " + std::to_string(kMaxNesting) + " levels deep";

inline constexpr std::string_view kNoDisplay = "failed to initialize GTK: cannot open the display";

}  // namespace tarnwick::shell::texts
