#include "commands/files.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <vector>

#include "base/utf8.hpp"
#include "commands/file_names.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

bool is_refusal(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

}  // namespace

std::expected<RegularFile, std::error_code> open_regular_file(const fs::path& path) {
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = file->info();
  if (!info) return std::unexpected(info.error());
  using Kind = platform::File::Info::Kind;
  if (info->kind == Kind::folder)
    return std::unexpected(std::error_code(EISDIR, std::system_category()));
  if (info->kind != Kind::regular)
    return std::unexpected(make_error_code(IoFailure::not_regular_file));
  return RegularFile{std::move(*file), info->size};
}

std::string file_error_text(const fs::path& path, const std::error_code& error) {
  if (error == IoFailure::not_regular_file)
    return texts::not_regular_file(path_to_utf8_lossy(path));
  return io_error_to_string(error);
}

std::expected<std::string, std::error_code> read_text_file(const fs::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(opened.error());
  // Read straight into the text, never past the size at opening (a file that shrank
  // meanwhile ends early).
  std::string text;
  std::error_code failed;
  text.resize_and_overwrite(
      static_cast<std::size_t>(opened->size), [&](char* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
          auto n = opened->file.read(std::as_writable_bytes(std::span(data + done, size - done)));
          if (!n) {
            failed = n.error();
            break;
          }
          if (*n == 0) break;
          done += *n;
        }
        return done;
      });
  if (failed) return std::unexpected(failed);
  if (!is_valid_utf8(text)) return std::unexpected(make_error_code(IoFailure::invalid_utf8));
  return text;
}

std::expected<std::string, std::string> hash_file(const fs::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(file_error_text(path, opened.error()));
  platform::File* const file = &opened->file;

  auto hasher = platform::Sha256::create();
  if (!hasher) return std::unexpected(std::string(texts::kSha256Unavailable));
  std::vector<std::byte> buffer(65536);
  // Never past the size at opening: a device such as /dev/zero is refused above, a growing
  // file is hashed as it was.
  for (std::uint64_t left = opened->size; left > 0;) {
    auto n = file->read(std::span(buffer).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()))));
    if (!n) return std::unexpected(io_error_to_string(n.error()));
    if (*n == 0) break;
    left -= *n;
    hasher->update(std::span(buffer).first(*n));
  }
  return sha256_hex(hasher->finish());
}

std::string sha256_hex(const platform::Sha256::Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (std::uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

namespace {

// The file copies of one folder copy, run on a small pool of threads: started as the work
// comes, at most kCopyThreads. Files go in batches of one folder each, so that the threads
// mostly create files in different folders (creating a file locks its folder). At most
// kQueuedBatches batches wait; when that many do, the walk copies one itself. Each copy holds
// two files open at most.
class FileCopies {
 public:
  FileCopies() = default;
  FileCopies(const FileCopies&) = delete;
  FileCopies& operator=(const FileCopies&) = delete;
  ~FileCopies() { (void)finish(); }

  // Adds one copy to the batch under way; false once a copy has failed.
  bool add(fs::path from, fs::path to) {
    batch_.push_back(Copy{std::move(from), std::move(to)});
    if (batch_.size() >= kBatchSize) return submit();
    return !failed();
  }

  // Queues the batch under way (the walk leaves its folder); false once a copy has failed.
  bool submit() {
    if (batch_.empty()) return !failed();
    Batch batch = std::move(batch_);
    batch_.clear();
    std::unique_lock lock(mutex_);
    if (error_) return false;
    if (queue_.size() >= kQueuedBatches) {
      Batch first = std::move(queue_.front());
      queue_.pop_front();
      queue_.push_back(std::move(batch));
      lock.unlock();
      run(first);
      return !failed();
    }
    queue_.push_back(std::move(batch));
    if (idle_ == 0 && workers_.size() < kCopyThreads) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // No thread to be had: the copies run on the threads there are, or in finish().
      }
    }
    if (idle_ > 0) has_work_.notify_one();
    return true;
  }

  // Ends the copy with `error` (of the walk) unless a copy failed first.
  void fail(const std::error_code& error) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = error;
    queue_.clear();
  }

  bool failed() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(error_);
  }

  // Waits for every queued copy; the first error, if any.
  std::error_code finish() {
    (void)submit();
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    has_work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    // What no thread took (none could be started) is copied here.
    for (;;) {
      std::unique_lock lock(mutex_);
      if (error_ || queue_.empty()) return error_;
      Batch batch = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run(batch);
    }
  }

 private:
  struct Copy {
    fs::path from;
    fs::path to;
  };
  using Batch = std::vector<Copy>;
  static constexpr std::size_t kCopyThreads = 8;
  static constexpr std::size_t kBatchSize = 32;
  static constexpr std::size_t kQueuedBatches = 16;

  void run(const Batch& batch) {
    for (const Copy& copy : batch) {
      if (failed()) return;
      std::error_code error;
      try {
        error = platform::copy_file(copy.from, copy.to);
      } catch (const std::bad_alloc&) {
        error = std::make_error_code(std::errc::not_enough_memory);
      }
      if (error) {
        fail(error);
        return;
      }
    }
  }

  void work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      ++idle_;
      has_work_.wait(lock, [&] { return !queue_.empty() || closing_ || error_; });
      --idle_;
      if (error_ || queue_.empty()) return;
      Batch batch = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run(batch);
    }
  }

  Batch batch_;  // the walk's own
  mutable std::mutex mutex_;
  std::condition_variable has_work_;
  std::deque<Batch> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool closing_ = false;
  std::error_code error_;
};

// Makes the folders of the tree as it lists them, and queues its files.
std::error_code walk(const fs::path& source, const fs::path& dest, FileCopies& copies,
                     const EntryFilter* keep) {
  const std::error_code listed =
      platform::list_dir(source, [&](const platform::DirEntry& entry) -> std::error_code {
        fs::path name = entry.path.filename();
        if (keep && !(*keep)(name)) return {};
        fs::path target = dest / name;
        bool going_on = true;
        if (entry.is_real_dir) {
          if (auto e = platform::make_dir(target)) return e;
          // This folder's batch goes before the walk enters the next.
          if (!copies.submit()) going_on = false;
          if (going_on) return walk(entry.path, target, copies, nullptr);
        } else {
          // A link to a folder is not a real folder: it goes to the file copy.
          going_on = copies.add(entry.path, std::move(target));
        }
        if (!going_on) return std::make_error_code(std::errc::operation_canceled);
        return {};
      });
  if (listed) return listed;
  if (!copies.submit()) return std::make_error_code(std::errc::operation_canceled);
  return {};
}

}  // namespace

std::error_code copy_dir_recursive(const fs::path& source, const fs::path& dest,
                                   const EntryFilter& keep) {
  if (auto e = platform::create_dirs(dest)) return e;
  FileCopies copies;
  if (auto e = walk(source, dest, copies, keep ? &keep : nullptr)) copies.fail(e);
  return copies.finish();
}

bool holds_entries(const fs::path& dir) {
  bool any = false;
  const std::error_code listed = platform::list_dir(dir, [&](const platform::DirEntry&) {
    any = true;
    return std::make_error_code(std::errc::interrupted);  // one is enough
  });
  return any || (listed && listed != std::errc::interrupted);
}

std::expected<void, ReplaceFailure> write_flushed(const fs::path& temp, std::string_view content) {
  auto fail = [&](std::error_code error) -> std::expected<void, ReplaceFailure> {
    platform::remove_entry(temp);
    return std::unexpected(ReplaceFailure{error, false});
  };
  auto file = platform::File::create(temp);
  if (!file) return std::unexpected(ReplaceFailure{file.error(), is_refusal(file.error())});
  if (auto e = file->write_all(std::as_bytes(std::span(content)))) return fail(e);
  if (auto e = file->sync()) return fail(e);
  if (auto e = file->close()) return fail(e);
  return {};
}

std::expected<void, ReplaceFailure> replace_whole(const fs::path& target, std::string_view content,
                                                  const fs::path& temp, bool keep_access) {
  auto fail = [&](std::error_code error, bool in_place) -> std::expected<void, ReplaceFailure> {
    platform::remove_entry(temp);
    return std::unexpected(ReplaceFailure{error, in_place});
  };
  // The data reaches the disk before the rename, so a crash leaves the old or the new file.
  if (auto written = write_flushed(temp, content); !written) return written;
  if (keep_access) {
    if (auto e = platform::replace_keeping_access(temp, target)) return fail(e, is_refusal(e));
  } else if (auto e = platform::replace_file(temp, target)) {
    return fail(e, false);
  }
  platform::sync_dir(target.parent_path().empty() ? fs::path(".") : target.parent_path());
  return {};
}

std::expected<void, std::string> write_record_file(const fs::path& dir, std::string_view name,
                                                   std::string_view content) {
  // Its temporary file has the state's form of name, which the clean-up at start knows.
  if (auto written = replace_whole(dir / name, content, dir / state_temporary_name(), false);
      !written) {
    return std::unexpected(io_error_to_string(written.error().error));
  }
  return {};
}

std::error_code remove_record_file(const fs::path& dir, std::string_view name) {
  if (auto e = platform::remove_entry(dir / name)) return e;
  platform::sync_dir(dir);
  return {};
}

std::string kept_record_name(const fs::path& dir, std::string_view name) {
  const std::string base = std::string(name) + std::string(file_names::kDamagedRecordSuffix);
  std::string candidate = base;
  for (unsigned n = 2;; ++n) {
    auto kind = platform::entry_kind(dir / candidate);
    if (kind && *kind == platform::EntryKind::missing) return candidate;
    candidate = base + "-" + std::to_string(n);
  }
}

std::error_code write_in_place(platform::File& file, std::string_view content) {
  if (auto e = file.reserve(content.size())) return e;
  if (auto e = file.write_all(std::as_bytes(std::span(content)))) return e;
  if (auto e = file.truncate(content.size())) return e;
  if (auto e = file.sync()) return e;
  return file.close();
}

}  // namespace tarnwick
