// Preloaded into the driver by the kill and fault tests: counts the calls that change files (made
// by the platform layer and by std::filesystem alike) and, for the N-th of them, either
// - kills the process with SIGKILL right after the call, N from TARNWICK_KILL_AFTER_STEP; or
// - makes the call fail without performing it, the process alive, N from TARNWICK_FAIL_AT_STEP:
//   it returns -1 with errno TARNWICK_FAIL_ERRNO ("EIO" when unset, "ENOSPC", "EACCES" or a
//   number), for TARNWICK_FAIL_CALLS calls from N on: "1" (when unset), "2" (N and N+1) or
//   "all". When TARNWICK_FAIL_MARK names a file, that file is created at the first failure, so
//   that the test can tell whether the command ever reached step N.
// Without these variables it only counts. Writes count only on regular files, so that answers
// on standard output and sockets do not, and a failed write is what a full disk looks like.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_long steps;
static long kill_after = -1;
static long fail_at = -1;
static long fail_calls = 1;  // -1: every call from fail_at on
static int fail_errno = EIO;
static const char* fail_mark;

static int errno_named(const char* text) {
  if (strcmp(text, "EIO") == 0) return EIO;
  if (strcmp(text, "ENOSPC") == 0) return ENOSPC;
  if (strcmp(text, "EACCES") == 0) return EACCES;
  if (strcmp(text, "EROFS") == 0) return EROFS;
  return atoi(text) > 0 ? atoi(text) : EIO;
}

__attribute__((constructor)) static void read_settings(void) {
  const char* text = getenv("TARNWICK_KILL_AFTER_STEP");
  if (text) kill_after = atol(text);
  text = getenv("TARNWICK_FAIL_AT_STEP");
  if (text) fail_at = atol(text);
  text = getenv("TARNWICK_FAIL_ERRNO");
  if (text) fail_errno = errno_named(text);
  text = getenv("TARNWICK_FAIL_CALLS");
  if (text) fail_calls = strcmp(text, "all") == 0 ? -1 : atol(text);
  fail_mark = getenv("TARNWICK_FAIL_MARK");
}

// Leaves the mark with raw system calls, which nothing here counts.
static void leave_mark(void) {
  if (!fail_mark) return;
  long fd = syscall(SYS_openat, AT_FDCWD, fail_mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) syscall(SYS_close, fd);
}

// Numbers one counted call before it runs; true (errno set) when it must fail instead.
static int fails(long* number) {
  const long n = atomic_fetch_add(&steps, 1) + 1;
  *number = n;
  if (fail_at <= 0 || n < fail_at || (fail_calls >= 0 && n >= fail_at + fail_calls)) return 0;
  if (n == fail_at) leave_mark();
  errno = fail_errno;
  return 1;
}

// Runs after the call that `fails` numbered.
static void done(long n) {
  if (n == kill_after) syscall(SYS_kill, getpid(), SIGKILL);
}

static int is_regular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

// A counted call: numbered, failed or run, then the kill check. `counts` says whether this
// call is one that changes a file.
#define COUNT_AROUND(result, counts, call) \
  do {                                     \
    if (!(counts)) return call;            \
    long n;                                \
    if (fails(&n)) return -1;              \
    result r = call;                       \
    done(n);                               \
    return r;                              \
  } while (0)

// Opening counts when it can create or write.
static int opens_to_change(int flags) {
  return (flags & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) != 0;
}

#define MODE_OF(flags)                   \
  mode_t mode = 0;                       \
  if ((flags) & (O_CREAT | O_TMPFILE)) { \
    va_list args;                        \
    va_start(args, flags);               \
    mode = va_arg(args, mode_t);         \
    va_end(args);                        \
  }

int open(const char* path, int flags, ...) {
  MODE_OF(flags);
  COUNT_AROUND(int, opens_to_change(flags), NEXT(open)(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
  MODE_OF(flags);
  COUNT_AROUND(int, opens_to_change(flags), NEXT(open64)(path, flags, mode));
}

int openat(int dir, const char* path, int flags, ...) {
  MODE_OF(flags);
  COUNT_AROUND(int, opens_to_change(flags), NEXT(openat)(dir, path, flags, mode));
}

int openat64(int dir, const char* path, int flags, ...) {
  MODE_OF(flags);
  COUNT_AROUND(int, opens_to_change(flags), NEXT(openat64)(dir, path, flags, mode));
}

int creat(const char* path, mode_t mode) { COUNT_AROUND(int, 1, NEXT(creat)(path, mode)); }

ssize_t write(int fd, const void* data, size_t size) {
  COUNT_AROUND(ssize_t, is_regular(fd), NEXT(write)(fd, data, size));
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  COUNT_AROUND(ssize_t, is_regular(fd), NEXT(pwrite)(fd, data, size, at));
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
  COUNT_AROUND(ssize_t, is_regular(fd), NEXT(pwrite64)(fd, data, size, at));
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  COUNT_AROUND(ssize_t, is_regular(fd), NEXT(writev)(fd, parts, count));
}

ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t at) {
  COUNT_AROUND(ssize_t, is_regular(fd), NEXT(pwritev)(fd, parts, count, at));
}

ssize_t copy_file_range(int in, off64_t* in_at, int out, off64_t* out_at, size_t size,
                        unsigned flags) {
  COUNT_AROUND(ssize_t, 1, NEXT(copy_file_range)(in, in_at, out, out_at, size, flags));
}

ssize_t sendfile(int out, int in, off_t* at, size_t size) {
  COUNT_AROUND(ssize_t, is_regular(out), NEXT(sendfile)(out, in, at, size));
}

ssize_t sendfile64(int out, int in, off64_t* at, size_t size) {
  COUNT_AROUND(ssize_t, is_regular(out), NEXT(sendfile64)(out, in, at, size));
}

#define COUNTED(result, name, params, args) \
  result name params { COUNT_AROUND(result, 1, NEXT(name) args); }

COUNTED(int, rename, (const char* from, const char* to), (from, to))
COUNTED(int, renameat, (int fd1, const char* from, int fd2, const char* to), (fd1, from, fd2, to))
COUNTED(int, renameat2, (int fd1, const char* from, int fd2, const char* to, unsigned flags),
        (fd1, from, fd2, to, flags))
COUNTED(int, unlink, (const char* path), (path))
COUNTED(int, unlinkat, (int fd, const char* path, int flags), (fd, path, flags))
COUNTED(int, rmdir, (const char* path), (path))
COUNTED(int, remove, (const char* path), (path))
COUNTED(int, mkdir, (const char* path, mode_t mode), (path, mode))
COUNTED(int, mkdirat, (int fd, const char* path, mode_t mode), (fd, path, mode))
COUNTED(int, symlink, (const char* target, const char* path), (target, path))
COUNTED(int, symlinkat, (const char* target, int fd, const char* path), (target, fd, path))
COUNTED(int, link, (const char* from, const char* to), (from, to))
COUNTED(int, linkat, (int fd1, const char* from, int fd2, const char* to, int flags),
        (fd1, from, fd2, to, flags))
COUNTED(int, fsync, (int fd), (fd))
COUNTED(int, fdatasync, (int fd), (fd))
COUNTED(int, truncate, (const char* path, off_t size), (path, size))
COUNTED(int, ftruncate, (int fd, off_t size), (fd, size))
COUNTED(int, ftruncate64, (int fd, off64_t size), (fd, size))
COUNTED(int, fallocate, (int fd, int mode, off_t at, off_t size), (fd, mode, at, size))
COUNTED(int, chmod, (const char* path, mode_t mode), (path, mode))
COUNTED(int, fchmod, (int fd, mode_t mode), (fd, mode))
COUNTED(int, fchmodat, (int fd, const char* path, mode_t mode, int flags), (fd, path, mode, flags))
COUNTED(int, chown, (const char* path, uid_t user, gid_t group), (path, user, group))
COUNTED(int, lchown, (const char* path, uid_t user, gid_t group), (path, user, group))
COUNTED(int, fchown, (int fd, uid_t user, gid_t group), (fd, user, group))
COUNTED(int, fchownat, (int fd, const char* path, uid_t user, gid_t group, int flags),
        (fd, path, user, group, flags))

// It gives its error as its result, not in errno.
int posix_fallocate(int fd, off_t at, off_t size) {
  long n;
  if (fails(&n)) return errno;
  int r = NEXT(posix_fallocate)(fd, at, size);
  done(n);
  return r;
}
