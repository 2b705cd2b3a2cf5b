#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.hpp"

namespace tarnwick::platform {
namespace {

std::error_code errno_code() { return {errno, std::system_category()}; }

}  // namespace

std::expected<File, std::error_code> File::open_read(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_code());
  return File(fd);
}

std::expected<File, std::error_code> File::create(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno_code());
  return File(fd);
}

std::expected<std::size_t, std::error_code> File::read(std::span<std::byte> buffer) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(errno_code());
  }
}

std::error_code File::write_all(std::span<const std::byte> data) {
  while (!data.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_code();
    }
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code File::sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return errno_code();
  return {};
}

std::error_code File::close() {
  if (handle_ < 0) return {};
  int rc = ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (rc != 0) return errno_code();
  return {};
}

void sync_dir(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace tarnwick::platform
