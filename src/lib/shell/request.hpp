// One request from the page to a command, and the ways to answer it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarnwick::shell {

using Bytes = std::vector<std::uint8_t>;

// A result as JSON text, and the offset of the "[" of the list in it that the page keeps, as
// the program says: a window sends its page that list short (see AnswerDelta). None to send
// the result whole.
struct ResultJson {
  std::string text;
  std::optional<std::size_t> kept_list;
};

// Takes the answer of one request. Implementations hand the answer to the user-interface thread,
// whichever thread calls them; the request they are given to calls one of them once.
class Responder {
 public:
  virtual ~Responder() = default;
  // `json` is the result as JSON text.
  virtual void resolve(std::string json) = 0;
  // A result that may hold a list the page keeps; a responder that writes every result whole
  // takes its text alone.
  virtual void resolve_result(ResultJson result) { resolve(std::move(result.text)); }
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

// The JSON arguments, or a raw byte payload.
using RequestBody = std::variant<nlohmann::json, Bytes>;

// One request, made once by its front end with the responder that takes its answer. It is
// answered exactly once, through its own methods, whichever thread calls them: a later answer
// is dropped, and a request let go unanswered rejects with the shell's text naming its command.
// A task takes a request over by moving it; what is left behind answers nothing.
class Request {
 public:
  Request(std::string command, RequestBody body, std::shared_ptr<Window> window, Origin origin,
          std::unique_ptr<Responder> responder);
  Request(Request&& other) noexcept;
  Request& operator=(Request&& other) noexcept;
  ~Request();

  void resolve(std::string json);
  void resolve(ResultJson result);
  void reject(nlohmann::json error);
  // Inside a catch block: rejects with the text of the exception being handled. Never throws.
  void reject_current_exception() noexcept;

  std::string command;
  RequestBody body;
  std::shared_ptr<Window> window;
  Origin origin;

 private:
  class Once;
  std::unique_ptr<Once> answer_;
};

}  // namespace tarnwick::shell
