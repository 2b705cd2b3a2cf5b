// One request from the page to a command, and the ways to answer it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarnwick::shell {

using Bytes = std::vector<std::uint8_t>;

// Answers one request. Implementations hand the answer to the user-interface thread, whichever
// thread calls them; answer_once makes them answer exactly once, even when dropped.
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
