/*
 * Builds the shared error text: the system's message, then its number.
 */
#include <string>

#include "platform/platform.hpp"

namespace tarnwick::platform {

std::string os_error_text(int code) {
  return os_error_message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace tarnwick::platform
