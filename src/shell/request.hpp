// One request from the page to a command, and the ways to answer it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnwick::shell {

using Bytes = std::vector<std::uint8_t>;

// Answers one request exactly once. Implementations hand the answer to the
// user-interface thread, whichever thread calls them.
class Responder {
 public:
  virtual ~Responder() = default;
  // `json` is the result as JSON text.
  virtual void resolve(std::string json) = 0;
  virtual void reject(nlohmann::json error) = 0;
};

// The window a request came from; events sent through it reach every page that listens.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Sends an event to the page; `payload` is JSON text. Fails with the shell's text.
  virtual std::expected<void, std::string> emit(std::string_view event, std::string payload) = 0;
};

// Where the calling page was loaded from: the embedded files, or a remote address.
struct Origin {
  bool local = true;
  std::string url;  // the remote address when not local
};

// A byte list among the JSON arguments may be held as a JSON binary value in place of its list of
// numbers (the headless driver reads byte lists so). True when `value` holds such a value.
inline bool holds_binary(const nlohmann::json& value) {
  if (value.is_binary()) return true;
  if (!value.is_structured()) return false;
  for (const nlohmann::json& element : value) {
    if (holds_binary(element)) return true;
  }
  return false;
}

// `value` with every binary value written out as its list of numbers.
inline nlohmann::json byte_lists_as_arrays(const nlohmann::json& value) {
  if (value.is_binary()) return nlohmann::json(static_cast<const Bytes&>(value.get_binary()));
  if (!holds_binary(value)) return value;
  nlohmann::json copy = value;
  for (auto it = copy.begin(); it != copy.end(); ++it) *it = byte_lists_as_arrays(*it);
  return copy;
}

struct Request {
  std::string command;
  // The JSON arguments, or a raw byte payload.
  std::variant<nlohmann::json, Bytes> body = nlohmann::json::object();
  std::shared_ptr<Window> window;
  Origin origin;
  std::unique_ptr<Responder> responder;

  void resolve(std::string json) { responder->resolve(std::move(json)); }
  void reject(nlohmann::json error) { responder->reject(std::move(error)); }
};

}  // namespace tarnwick::shell
