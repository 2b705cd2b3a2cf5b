/*
 * Gives File its POSIX side. Each opener returns a File that owns a close-on-exec descriptor, or
 * the errno of the call that failed. The other members read, write, size, sync and close through
 * that descriptor, and read and write retry when interrupted. replace_keeping_access and sync_dir
 * serve replacing a file by rename: the new file first takes the old one's owner, group and mode,
 * and the folder can afterwards be synced.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.hpp"

namespace tarnwick::platform {
namespace {

std::error_code errno_code() { return {errno, std::system_category()}; }

}  // namespace

std::expected<File, std::error_code> File::open_read(const std::filesystem::path& path) {
  // O_NONBLOCK keeps open() of a FIFO from waiting for a writer; reads block again afterwards.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(errno_code());
  // The File owns the descriptor from here on, so the early returns below close it.
  File file(fd);
  const int flags = ::fcntl(fd, F_GETFL);
  // Clearing O_NONBLOCK again makes later reads block as they would on any file.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return std::unexpected(errno_code());
  }
  return file;
}

std::expected<File::Info, std::error_code> File::info() const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return std::unexpected(errno_code());
  // Anything but a regular file or a folder, such as a FIFO, device or socket, is reported as
  // other.
  const Info::Kind kind = S_ISREG(st.st_mode)   ? Info::Kind::regular
                          : S_ISDIR(st.st_mode) ? Info::Kind::folder
                                                : Info::Kind::other;
  return Info{kind, static_cast<std::uint64_t>(st.st_size),
              static_cast<std::uint64_t>(st.st_nlink)};
}

std::expected<File, std::error_code> File::create(const std::filesystem::path& path) {
  // O_TRUNC empties an existing file; for a new one, the 0666 mode is reduced by the umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno_code());
  return File(fd);
}

std::expected<File, std::error_code> File::open_write(const std::filesystem::path& path) {
  // O_NONBLOCK keeps open() of a FIFO from waiting for a reader.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(errno_code());
  File file(fd);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return std::unexpected(errno_code());
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::unexpected(errno_code());
  // Root passes permission checks regardless of mode bits, so for root a file with no write bit at
  // all is refused here with EACCES.
  if (::geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return std::unexpected(std::error_code(EACCES, std::system_category()));
  }
  return file;
}

std::error_code File::reserve(std::uint64_t size) {
  // Zero needs no call. FALLOC_FL_KEEP_SIZE reserves blocks for bytes 0 to size without changing
  // the file's length.
  if (size == 0) return {};
  if (::fallocate(static_cast<int>(handle_), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) ==
      0) {
    return {};
  }
  // Only a lack of room counts; a file system without the call reserves nothing.
  if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) return errno_code();
  return {};
}

std::error_code File::truncate(std::uint64_t size) {
  if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0) return errno_code();
  return {};
}

std::expected<std::size_t, std::error_code> File::read(std::span<std::byte> buffer) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    // A result of zero means end of file; only EINTR is retried.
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
    // A short write moves the span past what was written, and the loop writes the rest.
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code File::sync() {
  if (::fsync(static_cast<int>(handle_)) != 0) return errno_code();
  return {};
}

std::error_code File::close() {
  // A handle below zero counts as closed, so closing twice, or after a move, does nothing; the
  // handle is cleared even when close fails.
  if (handle_ < 0) return {};
  int rc = ::close(static_cast<int>(handle_));
  handle_ = -1;
  if (rc != 0) return errno_code();
  return {};
}

std::error_code replace_keeping_access(const std::filesystem::path& replacement,
                                       const std::filesystem::path& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return errno_code();
  struct stat own;
  if (::stat(replacement.c_str(), &own) != 0) return errno_code();
  // Owner and group are changed only when they differ, so an ordinary user replacing their own
  // file needs no chown at all.
  if ((own.st_uid != st.st_uid || own.st_gid != st.st_gid) &&
      ::chown(replacement.c_str(), st.st_uid, st.st_gid) != 0) {
    return errno_code();
  }
  // After chown, which may clear the set-user-id and set-group-id bits.
  if (::chmod(replacement.c_str(), st.st_mode & 07777) != 0) return errno_code();
  // rename puts the replacement in place of the target in one step, under the target's name.
  if (std::rename(replacement.c_str(), target.c_str()) != 0) return errno_code();
  return {};
}

void sync_dir(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is passed over, and the outcome of fsync is not reported.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace tarnwick::platform
