#include "shell/answer_once.hpp"

#include <atomic>
#include <exception>
#include <new>

#include "shell/texts.hpp"

namespace tarnwick::shell {
namespace {

class OnceResponder final : public Responder {
 public:
  OnceResponder(std::unique_ptr<Responder> inner, std::string command)
      : inner_(std::move(inner)), command_(std::move(command)) {}
  ~OnceResponder() override {
    if (answered_.exchange(true)) return;
    try {
      inner_->reject(texts::never_answered(command_));
    } catch (...) {
      // Out of memory even for the text: the caller's own responder has the last word.
    }
  }

  void resolve(std::string json) override {
    if (!answered_.exchange(true)) inner_->resolve(std::move(json));
  }
  void reject(nlohmann::json error) override {
    if (!answered_.exchange(true)) inner_->reject(std::move(error));
  }

 private:
  std::unique_ptr<Responder> inner_;
  std::string command_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::unique_ptr<Responder> answer_once(std::unique_ptr<Responder> inner, std::string command) {
  // Made so by its front end already: one wrapper is enough.
  if (dynamic_cast<OnceResponder*>(inner.get())) return inner;
  return std::make_unique<OnceResponder>(std::move(inner), std::move(command));
}

std::string current_exception_reason() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return std::string(texts::kOutOfMemory);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return std::string(texts::kUnknownFailure);
  }
}

std::string current_exception_text(std::string_view command) {
  return texts::command_failed(command, current_exception_reason());
}

void reject_current_exception(Request& request, std::string_view command) noexcept {
  if (!request.responder) return;
  try {
    request.reject(current_exception_text(command));
  } catch (...) {
    try {
      request.reject(std::string(texts::kOutOfMemory));
    } catch (...) {
      // Nothing more can be said; the responder answers when it is destroyed.
    }
  }
}

}  // namespace tarnwick::shell
