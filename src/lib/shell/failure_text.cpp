/*
 * Names the exception in flight by rethrowing it and catching it by type, then builds a failing
 * command's error text from that reason.
 */
#include "shell/failure_text.hpp"

#include <exception>
#include <new>

#include "shell/texts.hpp"

namespace tarnwick::shell {

std::string current_exception_reason() {
  try {
    // Outside a catch block this rethrow calls std::terminate.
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

}  // namespace tarnwick::shell
