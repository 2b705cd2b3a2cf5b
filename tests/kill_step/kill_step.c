// Preloaded into the driver by the kill tests: counts the calls that change files (made by the
// platform layer and by std::filesystem alike) and kills the process with SIGKILL right after
// the N-th of them, N from TARNWICK_KILL_AFTER_STEP. Without that variable it only counts.
// Writes count only on regular files, so that answers on standard output and sockets do not.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static atomic_long steps;
static long kill_after = -1;

__attribute__((constructor)) static void read_step(void) {
  const char* text = getenv("TARNWICK_KILL_AFTER_STEP");
  if (text) kill_after = atol(text);
}

static void step(void) {
  if (atomic_fetch_add(&steps, 1) + 1 == kill_after) syscall(SYS_kill, getpid(), SIGKILL);
}

static int is_regular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

// Opening counts when it can create or write.
static int opens_to_change(int flags) { return (flags & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) != 0; }

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  int fd = NEXT(open)(path, flags, mode);
  if (opens_to_change(flags)) step();
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  int fd = NEXT(open64)(path, flags, mode);
  if (opens_to_change(flags)) step();
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  int fd = NEXT(openat)(dir, path, flags, mode);
  if (opens_to_change(flags)) step();
  return fd;
}

ssize_t write(int fd, const void* data, size_t size) {
  ssize_t n = NEXT(write)(fd, data, size);
  if (is_regular(fd)) step();
  return n;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  ssize_t n = NEXT(pwrite)(fd, data, size, at);
  if (is_regular(fd)) step();
  return n;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
  ssize_t n = NEXT(pwrite64)(fd, data, size, at);
  if (is_regular(fd)) step();
  return n;
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  ssize_t n = NEXT(writev)(fd, parts, count);
  if (is_regular(fd)) step();
  return n;
}

ssize_t copy_file_range(int in, off64_t* in_at, int out, off64_t* out_at, size_t size,
                        unsigned flags) {
  ssize_t n = NEXT(copy_file_range)(in, in_at, out, out_at, size, flags);
  step();
  return n;
}

ssize_t sendfile(int out, int in, off_t* at, size_t size) {
  ssize_t n = NEXT(sendfile)(out, in, at, size);
  if (is_regular(out)) step();
  return n;
}

ssize_t sendfile64(int out, int in, off64_t* at, size_t size) {
  ssize_t n = NEXT(sendfile64)(out, in, at, size);
  if (is_regular(out)) step();
  return n;
}

#define COUNTED(result, name, params, args) \
  result name params {                      \
    result r = NEXT(name) args;             \
    step();                                 \
    return r;                               \
  }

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
COUNTED(int, fsync, (int fd), (fd))
COUNTED(int, fdatasync, (int fd), (fd))
COUNTED(int, ftruncate, (int fd, off_t size), (fd, size))
COUNTED(int, ftruncate64, (int fd, off64_t size), (fd, size))
COUNTED(int, fallocate, (int fd, int mode, off_t at, off_t size), (fd, mode, at, size))
COUNTED(int, posix_fallocate, (int fd, off_t at, off_t size), (fd, at, size))
