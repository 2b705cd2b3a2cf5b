#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/platform.hpp"

namespace tarnwick::platform {

std::expected<FileLock, std::error_code> FileLock::acquire(const std::filesystem::path& path,
                                                          std::chrono::milliseconds wait) {
  // O_NOFOLLOW | O_NONBLOCK: a link or a FIFO put in the lock's place is neither followed nor
  // waited on.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return std::unexpected(last_os_error());
  FileLock lock(fd);
  // Asked again every few milliseconds, so that a holder that never lets go (stopped, hung)
  // ends the wait at its limit.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return std::unexpected(last_os_error());
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(std::make_error_code(std::errc::timed_out));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return lock;
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  // Closing the only descriptor of the open file releases its lock.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace tarnwick::platform
