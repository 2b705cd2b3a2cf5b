#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick::platform {
namespace {

std::error_code errno_code() { return {errno, std::system_category()}; }

// The most one call of the copy moves.
constexpr std::uint64_t kChunk = std::uint64_t{1} << 30;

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

std::error_code make_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  const std::error_code error = errno_code();
  struct stat st;
  if (errno == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return error;
}

namespace {

// The permission bits that a new file loses to the process's umask. The program never changes
// its umask, so it is read once; where it cannot be read, every bit counts as lost (the
// permissions are then always set after creation).
mode_t umask_bits() {
  static const mode_t bits = [] {
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return mode_t{07777};
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return mode_t{07777};
    text[n] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (!line) return mode_t{07777};
    char* end = nullptr;
    const unsigned long value = std::strtoul(line + 7, &end, 8);
    if (end == line + 7) return mode_t{07777};
    return static_cast<mode_t>(value & 0777);
  }();
  return bits;
}

// Opens an existing `to` for the copy: it is emptied and given the source's permissions. The
// source itself (the same file under two names) is refused.
std::error_code open_existing_target(Fd& out, const fs::path& to, const struct stat& st) {
  out.fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IWUSR);
  if (out.fd < 0) return errno_code();
  struct stat out_st;
  if (::fstat(out.fd, &out_st) != 0) return errno_code();
  if (out_st.st_dev == st.st_dev && out_st.st_ino == st.st_ino) {
    return {EEXIST, std::system_category()};
  }
  if (::ftruncate(out.fd, 0) != 0) return errno_code();
  if (::fchmod(out.fd, st.st_mode & 07777) != 0) return errno_code();
  return {};
}

}  // namespace

std::error_code copy_file(const fs::path& from, const fs::path& to) {
  // O_NONBLOCK keeps the open of a pipe from waiting; a regular file's reads ignore it.
  Fd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (in.fd < 0) return errno_code();
  struct stat st;
  if (::fstat(in.fd, &st) != 0) return errno_code();
  if (S_ISDIR(st.st_mode)) return {EISDIR, std::system_category()};
  // A pipe or a device could block or never end.
  if (!S_ISREG(st.st_mode)) return {ENOTSUP, std::system_category()};
  const mode_t mode = st.st_mode & 07777;
  // Most copies go to a new name: created there with the source's permissions, it needs no
  // emptying, and the open never follows a link that stands there.
  Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode)};
  if (out.fd >= 0) {
    // The umask may have taken bits away, and creation may drop the special ones.
    if ((mode & (umask_bits() | 07000)) != 0 && ::fchmod(out.fd, mode) != 0) return errno_code();
  } else if (errno != EEXIST) {
    return errno_code();
  } else if (auto e = open_existing_target(out, to, st)) {
    return e;
  }
  // Up to the size at opening, so a small file takes one call. The copy runs until then or
  // until the system reports why it cannot go on: a short write is never taken for the end, so
  // a full disk reads as one (ENOSPC), not as EIO. An empty file is read once all the same, for
  // the files of some systems that tell no size.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t done = 0;
  for (bool first = true;; first = false) {
    const std::uint64_t want = done < size ? size - done : size == 0 ? kChunk : 0;
    if (want == 0) break;
    const ssize_t n =
        ::sendfile(out.fd, in.fd, nullptr, static_cast<std::size_t>(std::min(want, kChunk)));
    if (n > 0) {
      done += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (first && (errno == EINVAL || errno == ENOSYS)) {
      if (auto e = copy_by_reading(in.fd, out.fd)) return e;
      break;
    }
    return errno_code();
  }
  // The content's time, after the last write, as `cp -a` keeps it.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.fd, times) != 0) return errno_code();
  const int closed = ::close(out.fd);
  out.fd = -1;
  if (closed != 0) return errno_code();
  return {};
}

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

FileTime file_time(const struct timespec& at) {
  return FileTime{static_cast<std::int64_t>(at.tv_sec), static_cast<std::uint32_t>(at.tv_nsec)};
}

// What the listings and the lookups give of an entry; a link is one only when not followed.
EntryStat entry_stat(const struct stat& st) {
  EntryStat stat;
  if (S_ISREG(st.st_mode)) {
    stat.kind = EntryStat::Kind::regular;
    stat.size = static_cast<std::uint64_t>(st.st_size);
    stat.modified = file_time(st.st_mtim);
  } else if (S_ISDIR(st.st_mode)) {
    stat.kind = EntryStat::Kind::folder;
  } else if (S_ISLNK(st.st_mode)) {
    stat.kind = EntryStat::Kind::link;
  }
  return stat;
}

// Hands each entry of `dir` but "." and ".." to `visit` with the open folder's descriptor;
// the first error, of the listing or of `visit`, ends it.
template <class Visit>
std::error_code each_entry(const fs::path& dir, Visit&& visit) {
  std::unique_ptr<DIR, DirCloser> listing(::opendir(dir.c_str()));
  if (!listing) return errno_code();
  const int fd = ::dirfd(listing.get());
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (!entry) {
      if (errno != 0) return errno_code();
      return {};
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (auto e = visit(fd, *entry)) return e;
  }
}

}  // namespace

std::error_code list_dir(const fs::path& dir,
                         const std::function<std::error_code(const DirEntry&)>& visit) {
  return each_entry(dir, [&](int fd, const dirent& entry) -> std::error_code {
    // The entry's own type, as the listing gives it: a link to a folder is not a folder. Only
    // a file system that gives no type is asked.
    bool is_dir = entry.d_type == DT_DIR;
    if (entry.d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_code();
      is_dir = S_ISDIR(st.st_mode);
    }
    return visit(DirEntry{dir / entry.d_name, is_dir});
  });
}

std::error_code list_dir_stats(
    const fs::path& dir,
    const std::function<std::error_code(const fs::path& name, const EntryStat&)>& visit) {
  return each_entry(dir, [&](int fd, const dirent& entry) -> std::error_code {
    // Looked up inside the open folder: no path to walk again for each entry.
    struct stat st;
    if (::fstatat(fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_code();
    return visit(fs::path(entry.d_name), entry_stat(st));
  });
}

std::expected<EntryStat, std::error_code> followed_stat(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno_code());
  return entry_stat(st);
}

std::expected<std::string, std::error_code> link_target(const fs::path& link) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(errno_code());
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace tarnwick::platform
