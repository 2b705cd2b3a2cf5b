// Every request is answered exactly once: a second answer is dropped, a request let go without
// an answer is answered with an error, and a throw becomes its request's error text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/request.hpp"

namespace tarnwick::shell {

// `inner` wrapped so that it is answered once: later answers are dropped, and when the wrapper
// is destroyed unanswered it rejects with the shell's text naming `command`. Every front end
// wraps the responders of the requests it reads so, and the invoker wraps those it is handed
// otherwise; a responder wrapped already is given back as it is.
std::unique_ptr<Responder> answer_once(std::unique_ptr<Responder> inner, std::string command);

// What went wrong in the exception being handled (call these inside a catch block), and the
// error text of the command `command` that threw it.
std::string current_exception_reason();
std::string current_exception_text(std::string_view command);

// Inside a catch block: rejects `request` with the text of the exception being handled, when
// it still holds its responder. Never throws.
void reject_current_exception(Request& request, std::string_view command) noexcept;

}  // namespace tarnwick::shell
