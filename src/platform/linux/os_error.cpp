#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/platform.hpp"

namespace tarnwick::platform {

std::string os_error_message(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string message(text);
  while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
    message.pop_back();
  }
  return message;
}

bool is_os_error(const std::error_code& error) {
  // errno values are the system's own numbers here.
  return error.category() == std::system_category() || error.category() == std::generic_category();
}

std::error_code last_os_error() { return {errno, std::system_category()}; }

}  // namespace tarnwick::platform
