#include "shell/request.hpp"

#include <atomic>

#include "shell/failure_text.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell {

// The responder of a request, answered once: later answers are dropped, and when it is
// destroyed unanswered it rejects with the shell's text naming the command.
class Request::Once {
 public:
  Once(std::unique_ptr<Responder> inner, std::string command)
      : inner_(std::move(inner)), command_(std::move(command)) {}
  ~Once() {
    if (answered_.exchange(true)) return;
    try {
      inner_->reject(texts::never_answered(command_));
    } catch (...) {
      // Out of memory even for the text: the caller's own responder has the last word.
    }
  }

  void resolve(std::string json) {
    if (!answered_.exchange(true)) inner_->resolve(std::move(json));
  }
  void resolve(ResultJson result) {
    if (!answered_.exchange(true)) inner_->resolve_result(std::move(result));
  }
  void reject(nlohmann::json error) {
    if (!answered_.exchange(true)) inner_->reject(std::move(error));
  }

 private:
  std::unique_ptr<Responder> inner_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

Request::Request(std::string command_name, RequestBody request_body, std::shared_ptr<Window> caller,
                 Origin from, std::unique_ptr<Responder> responder)
    : command(std::move(command_name)),
      body(std::move(request_body)),
      window(std::move(caller)),
      origin(std::move(from)),
      answer_(std::make_unique<Once>(std::move(responder), command)) {}

Request::Request(Request&& other) noexcept = default;
Request& Request::operator=(Request&& other) noexcept = default;
Request::~Request() = default;

void Request::resolve(std::string json) {
  if (answer_) answer_->resolve(std::move(json));
}

void Request::resolve(ResultJson result) {
  if (answer_) answer_->resolve(std::move(result));
}

void Request::reject(nlohmann::json error) {
  if (answer_) answer_->reject(std::move(error));
}

void Request::reject_current_exception() noexcept {
  if (!answer_) return;
  try {
    reject(current_exception_text(command));
  } catch (...) {
    try {
      reject(std::string(texts::kOutOfMemory));
    } catch (...) {
      // Nothing more can be said; the responder answers when it is destroyed.
    }
  }
}

}  // namespace tarnwick::shell
