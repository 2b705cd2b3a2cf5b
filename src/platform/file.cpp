// The parts of File that are the same on every system: a handle of -1 is closed
// (INVALID_HANDLE_VALUE on Windows).
#include "platform/platform.hpp"

namespace tarnwick::platform {

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File::~File() { close(); }

}  // namespace tarnwick::platform
