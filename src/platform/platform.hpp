// The few questions whose answer depends on the operating system. Each has one
// implementation per OS, in platform/linux/ and platform/windows/.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace tarnwick::platform {

// The user's roaming application-data folder, or none when it cannot be found.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The user's local application-data folder (the web view keeps its data there).
std::optional<std::filesystem::path> local_app_data_dir();

// The one place where the game is looked for.
std::filesystem::path game_folder();

// The system's own message for an error number, trailing white space removed.
std::string os_error_message(int code);

// The system's message for an error number followed by " (os error N)".
std::string os_error_text(int code);

// True when `error` carries the system's own error number. On Windows the C runtime's
// errno values are not the system's numbers.
bool is_os_error(const std::error_code& error);

// The error number of the last failed system call as an error code.
std::error_code last_os_error();

// Runs `body` on a new thread whose stack may grow to `stack_size` bytes, named
// `name`, and waits for it to end without a time limit. Fails only when the thread
// cannot be started; the error text is the system's.
std::expected<void, std::string> run_on_thread(std::size_t stack_size, const char* name,
                                               std::function<void()> body);

// Why this system cannot hold `name` as one entry of a folder, or none. On Windows: a name
// holding < > : " | ? * or a control character, one ending in a dot or a space, and a device
// name (CON, NUL, COM1, LPT1 and the like, with any extension); on Linux, none. "." and ".."
// are for the caller to handle.
std::optional<std::string_view> unusable_entry_name(std::string_view name);

// This process's id, and whether a process of the given id is running (so that files that an
// ended process left behind can be told from those of one still at work).
std::uint32_t current_process_id();
bool process_running(std::uint32_t id);

// A file opened for plain reading or writing; closed when it goes out of scope.
class File {
 public:
  // Opening never waits: a pipe without a writer opens at once (and reads nothing).
  static std::expected<File, std::error_code> open_read(const std::filesystem::path& path);
  // Creates the file or empties an existing one.
  static std::expected<File, std::error_code> create(const std::filesystem::path& path);
  // Opens an existing file for writing in place, changing nothing yet. A file that may not be
  // written is refused with the system's error (EACCES, ERROR_ACCESS_DENIED), also for the
  // superuser on Linux when the file has no write permission bit at all: the system would let
  // them write it, but the file says it is not to be changed.
  static std::expected<File, std::error_code> open_write(const std::filesystem::path& path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // What the open file is: a regular file (with its size now), a folder, or something else
  // (a pipe, a device).
  struct Info {
    enum class Kind { regular, folder, other } kind;
    std::uint64_t size;
    // The number of names (hard links) that the file has.
    std::uint64_t links = 1;
  };
  std::expected<Info, std::error_code> info() const;

  // Reads up to buffer.size() bytes; 0 at the end of the file.
  std::expected<std::size_t, std::error_code> read(std::span<std::byte> buffer);
  // Writes all of data.
  std::error_code write_all(std::span<const std::byte> data);
  // Sets aside room on the disk for `size` bytes from the start, without changing the content
  // or the size: a write of that much can then not run out of space. Where the file system
  // cannot do that, nothing happens and no error is given.
  std::error_code reserve(std::uint64_t size);
  // Makes the file `size` bytes long, cutting off what follows.
  std::error_code truncate(std::uint64_t size);
  // Flushes the file's data to the disk.
  std::error_code sync();
  std::error_code close();

 private:
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// An exclusive advisory lock on a file, held until the object goes: other processes that take
// the same lock wait for it. The file is created when it is missing and stays afterwards. On
// Linux an flock(2) lock, on Windows LockFileEx over the whole file.
class FileLock {
 public:
  // Waits until the lock is free, at most `wait`; then fails with std::errc::timed_out.
  static std::expected<FileLock, std::error_code> acquire(const std::filesystem::path& path,
                                                          std::chrono::milliseconds wait);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();
  std::intptr_t handle_;
};

// Flushes a folder's entries (a rename inside it) to the disk, where the system needs it.
void sync_dir(const std::filesystem::path& dir);

// Creates a folder and any missing parents; a folder that exists already is no error.
std::error_code create_dirs(const std::filesystem::path& dir);

// Renames `from` to `to`, replacing a file that `to` names.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts the complete file `replacement` in the place of the existing file `target` (as
// replace_file does), keeping the target's owner, group and permissions: on Linux they are
// given to the replacement first, which fails (EPERM) for a file of another user or group that
// this process may not give away; on Windows ReplaceFileW keeps the target's attributes and
// security.
std::error_code replace_keeping_access(const std::filesystem::path& replacement,
                                       const std::filesystem::path& target);

// Renames a file or a folder. A folder replaces only an empty folder; a file replaces a file.
std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes what is at `path`: a real folder with everything inside it, anything else (a link or
// junction to a folder included) as itself. Links are removed, never entered; read-only files
// are removed too. Nothing at `path` is no error; the first failure stops the removal.
std::error_code remove_tree(const std::filesystem::path& path);

// Removes a tree that is the program's own (a folder it set aside for removal) as remove_tree
// does, first clearing the read-only marks that it meets there: on Linux a folder without write
// or search permission for its owner, on Windows the read-only attribute.
std::error_code remove_own_tree(const std::filesystem::path& path);

// Removes one file, link or empty folder; a link is removed itself. On Windows the read-only
// attribute, which blocks removal there, is cleared first.
std::error_code remove_entry(const std::filesystem::path& path);

// What is at a path, links not followed.
enum class EntryKind { missing, real_dir, other };
std::expected<EntryKind, std::error_code> entry_kind(const std::filesystem::path& path);

// Creates one folder (its parent must exist); a real folder there already is no error.
std::error_code make_dir(const std::filesystem::path& dir);

// Copies a file's content onto `to`, replacing a file there; a link is followed. The copy
// takes the source's permissions and its time of last change, as `cp -a` does, so that a later
// look at the two can tell an unchanged copy by its size and time.
std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

// One entry of a folder: its path and whether it is a real folder (a link to a folder,
// or a junction, is not).
struct DirEntry {
  std::filesystem::path path;
  bool is_real_dir;
};

// Calls `visit` for each entry of `dir` but "." and "..", in the system's order. Stops at
// the first error, of the listing or of `visit`, and gives it.
std::error_code list_dir(const std::filesystem::path& dir,
                         const std::function<std::error_code(const DirEntry&)>& visit);

// When a file's content last changed, at the file system's full resolution (nanoseconds on
// Linux, 100 ns on Windows), counted from a fixed point of the system's own.
struct FileTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// One entry of a folder as the folder holds it, links not followed: a link (on Windows a
// symbolic link or junction, a reparse point of the name-surrogate kind), a real folder, a
// regular file with its size and time, or something else (a pipe, a socket, a device).
struct EntryStat {
  enum class Kind { regular, folder, link, other } kind = Kind::other;
  std::uint64_t size = 0;
  FileTime modified;
};

// Calls `visit` with the name and the stat of each entry of `dir` but "." and "..", in the
// system's order. Stops at the first error, of the listing or of `visit`, and gives it.
std::error_code list_dir_stats(
    const std::filesystem::path& dir,
    const std::function<std::error_code(const std::filesystem::path& name, const EntryStat&)>&
        visit);

// The stat of what `path` names, links followed (kind folder, regular or other).
std::expected<EntryStat, std::error_code> followed_stat(const std::filesystem::path& path);

// What a link holds as its target, byte for byte as stored (on Windows the reparse point's
// data), for telling two links apart; nothing is followed.
std::expected<std::string, std::error_code> link_target(const std::filesystem::path& link);

// The memory that the system can give this process now without swapping, or none when it
// cannot say.
std::optional<std::uint64_t> available_memory();

// Fills `out` from the system's cryptographic random source; false when it fails.
bool random_bytes(std::span<std::uint8_t> out);

// SHA-256 over data given in pieces, from the system's cryptographic library (OpenSSL on
// Linux, BCrypt on Windows).
class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;
  // None when the system offers no SHA-256.
  static std::optional<Sha256> create();

  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  void update(std::span<const std::byte> data);
  // The digest of everything given; the hasher is spent afterwards.
  Digest finish();

 private:
  struct State;
  explicit Sha256(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tarnwick::platform
