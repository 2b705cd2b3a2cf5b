#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick::platform {
namespace {

std::error_code errno_code() { return {errno, std::system_category()}; }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Copies what is left of `in` onto `out` through a buffer, for file systems without sendfile.
std::error_code copy_by_reading(int in, int out) {
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_code();
    }
    if (n == 0) return {};
    for (ssize_t done = 0; done < n;) {
      const ssize_t written = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno_code();
      }
      done += written;
    }
  }
}

}  // namespace

std::error_code create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return ec;
}

std::error_code replace_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

std::error_code copy_file(const fs::path& from, const fs::path& to) {
  // The copy runs until the source ends or the system reports why it cannot go on: a short
  // write is never taken for the end, so a full disk reads as one (ENOSPC), not as EIO.
  Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (in.fd < 0) return errno_code();
  struct stat st;
  if (::fstat(in.fd, &st) != 0) return errno_code();
  if (S_ISDIR(st.st_mode)) return {EISDIR, std::system_category()};
  // A pipe or a device could block or never end.
  if (!S_ISREG(st.st_mode)) return {ENOTSUP, std::system_category()};
  const int flags = ::fcntl(in.fd, F_GETFL);
  if (flags < 0 || ::fcntl(in.fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno_code();
  Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IWUSR)};
  if (out.fd < 0) return errno_code();
  struct stat out_st;
  if (::fstat(out.fd, &out_st) != 0) return errno_code();
  if (out_st.st_dev == st.st_dev && out_st.st_ino == st.st_ino) {
    return {EEXIST, std::system_category()};
  }
  if (::ftruncate(out.fd, 0) != 0) return errno_code();
  // The copy takes the source's permissions, as the system's copy does.
  if (::fchmod(out.fd, st.st_mode & 07777) != 0) return errno_code();
  for (bool first = true;; first = false) {
    const ssize_t n = ::sendfile(out.fd, in.fd, nullptr, std::size_t{1} << 30);
    if (n > 0) continue;
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (first && (errno == EINVAL || errno == ENOSYS)) {
      if (auto e = copy_by_reading(in.fd, out.fd)) return e;
      break;
    }
    return errno_code();
  }
  const int closed = ::close(out.fd);
  out.fd = -1;
  if (closed != 0) return errno_code();
  return {};
}

std::error_code list_dir(const fs::path& dir,
                         const std::function<std::error_code(const DirEntry&)>& visit) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // The entry's own type: a link to a folder is not a folder.
    auto type = it->symlink_status(ec).type();
    if (ec) return ec;
    if (auto e = visit(DirEntry{it->path(), type == fs::file_type::directory})) return e;
  }
  return ec;
}

}  // namespace tarnwick::platform
