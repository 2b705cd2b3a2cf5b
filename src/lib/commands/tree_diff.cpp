/*
 * Lists which entries of a copied tree differ from an original tree, and checks that each new or
 * differing file of the copy opens for reading. Comparison keeps a shared stack of folders; up to
 * eight threads, the caller among them, each pop a folder, compare it outside the lock, push the
 * subfolders found and gather changed paths in a vector of their own, which is merged at the end.
 * The first error stops every thread and becomes the result. The order of the returned paths
 * depends on the threads.
 */
#include "commands/tree_diff.hpp"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/paths.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

using Kind = platform::EntryStat::Kind;
using Failure = std::unexpected<TreeDiffError>;

struct Listed {
  fs::path name;
  platform::EntryStat stat;
};

// Entries come in the listing's own order. A listing failure is reported with the folder's path.
std::expected<std::vector<Listed>, TreeDiffError> list(const fs::path& dir) {
  std::vector<Listed> entries;
  if (auto e =
          platform::list_dir_stats(dir, [&](const fs::path& name, const platform::EntryStat& stat) {
            entries.push_back(Listed{name, stat});
            return std::error_code();
          })) {
    return Failure(TreeDiffError{dir, e});
  }
  return entries;
}

// The walk of both trees, folder by folder on a few threads at once (the calling one among
// them): each folder's listing and comparison is independent of the others'.
class Comparison {
 public:
  Comparison(const fs::path& copy, const fs::path& original) : copy_(copy), original_(original) {}

  std::expected<std::vector<fs::path>, TreeDiffError> run() {
    // The root is the empty relative path and counts as present in the original.
    pending_.push_back(Folder{fs::path(), true});
    std::vector<std::thread> helpers;
    // hardware_concurrency may report 0, so the clamp keeps at least the calling thread, and at
    // most eight threads.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kThreads);
    for (unsigned i = 1; i < threads; ++i) {
      try {
        helpers.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // the threads there are do the work
      }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (error_) return Failure(std::move(*error_));
    return std::move(changed_);
  }

 private:
  static constexpr unsigned kThreads = 8;

  // A folder to compare; without `in_original` the original lacks it, and its entries are only
  // checked (the folder itself is given already).
  struct Folder {
    fs::path rel;
    bool in_original;
  };

  void work() {
    std::vector<fs::path> changed;
    std::vector<Folder> found;
    std::unique_lock lock(mutex_);
    for (;;) {
      // Wakes for new work, a set error, or no thread busy. An empty stack with nobody busy means
      // no folder can appear anymore, so every thread then leaves.
      has_work_.wait(lock, [&] { return !pending_.empty() || busy_ == 0 || error_; });
      if (error_ || pending_.empty()) break;
      Folder folder = std::move(pending_.back());
      pending_.pop_back();
      // Counted before unlocking, so other threads do not leave while this folder may still add
      // subfolders.
      ++busy_;
      lock.unlock();
      found.clear();
      std::expected<void, TreeDiffError> compared;
      try {
        compared = compare(folder, found, changed);
      } catch (const std::bad_alloc&) {
        compared = Failure(
            TreeDiffError{copy_ / folder.rel, std::make_error_code(std::errc::not_enough_memory)});
      }
      lock.lock();
      --busy_;
      // Only the first error is kept; later ones are dropped.
      if (!compared && !error_) error_ = std::move(compared.error());
      for (Folder& f : found) pending_.push_back(std::move(f));
      // Notifies even when nothing was found, since busy_ dropping to zero must release the
      // waiting threads.
      has_work_.notify_all();
    }
    // The lock is still held after the break, so the merge into changed_ is serialised.
    changed_.insert(changed_.end(), std::make_move_iterator(changed.begin()),
                    std::make_move_iterator(changed.end()));
  }

  std::expected<void, TreeDiffError> compare(const Folder& folder, std::vector<Folder>& found,
                                             std::vector<fs::path>& changed) {
    auto entries = list(copy_ / folder.rel);
    if (!entries) return Failure(std::move(entries.error()));
    std::vector<Listed> originals;
    if (folder.in_original) {
      auto listed = list(original_ / folder.rel);
      if (!listed) return Failure(std::move(listed.error()));
      originals = std::move(*listed);
      // Only the original's listing is sorted, so that lower_bound can look up each entry of the
      // copy.
      std::sort(originals.begin(), originals.end(),
                [](const Listed& a, const Listed& b) { return a.name.native() < b.name.native(); });
    }
    const bool report = folder.in_original;
    for (const Listed& entry : *entries) {
      const fs::path path = folder.rel / entry.name;
      const auto at = std::lower_bound(originals.begin(), originals.end(), entry.name.native(),
                                       [](const Listed& a, const fs::path::string_type& name) {
                                         return a.name.native() < name;
                                       });
      const platform::EntryStat* before =
          at != originals.end() && at->name.native() == entry.name.native() ? &at->stat : nullptr;
      std::optional<platform::EntryStat> followed;
      if (before && before->kind == Kind::link && entry.stat.kind == Kind::regular) {
        // The copy follows a link to a file: its copy is that file's, with its size and time.
        auto target = platform::followed_stat(original_ / path);
        if (target) followed = *target;
        // If the link's target cannot be followed, the entry counts as having no original.
        before = followed ? &*followed : nullptr;
      }
      // A change of kind counts as absent, for example a folder replaced by a file.
      if (before && before->kind != entry.stat.kind) before = nullptr;

      switch (entry.stat.kind) {
        case Kind::other:
          // A pipe, device or similar entry fails the whole walk.
          return Failure(TreeDiffError{copy_ / path, make_error_code(IoFailure::not_regular_file)});
        case Kind::folder:
          if (report && !before) changed.push_back(path);
          // A folder new to the copy is reported itself, then walked unreported with its files
          // still checked; a folder present in both is compared.
          found.push_back(Folder{path, report && before});
          break;
        case Kind::regular:
          // Equal size and modification time count as unchanged; the contents are never read.
          if (before && before->size == entry.stat.size &&
              before->modified == entry.stat.modified) {
            break;
          }
          if (report) changed.push_back(path);
          // A file that is given must open for reading, so that its copy does.
          if (auto file = platform::File::open_read(copy_ / path); !file) {
            return Failure(TreeDiffError{copy_ / path, file.error()});
          }
          break;
        case Kind::link: {
          auto target = platform::link_target(copy_ / path);
          if (!target) return Failure(TreeDiffError{copy_ / path, target.error()});
          if (before) {
            auto earlier = platform::link_target(original_ / path);
            if (!earlier) return Failure(TreeDiffError{original_ / path, earlier.error()});
            // Links match when their targets are equal as paths. A link with no original of its
            // own kind is reported.
            if (*earlier == *target) break;
          }
          if (report) changed.push_back(path);
          break;
        }
      }
    }
    return {};
  }

  // References to the caller's paths; changed_entries keeps them alive because the Comparison is a
  // temporary there.
  const fs::path& copy_;
  const fs::path& original_;
  std::mutex mutex_;
  std::condition_variable has_work_;
  std::vector<Folder> pending_;
  std::size_t busy_ = 0;
  std::optional<TreeDiffError> error_;
  std::vector<fs::path> changed_;
};

}  // namespace

std::string tree_diff_error_text(const TreeDiffError& failure) {
  // A not_regular_file error gets the file-error text; every other error becomes entry_unreadable
  // with the system's reason.
  if (failure.error == IoFailure::not_regular_file) {
    return file_error_text(failure.path, failure.error);
  }
  return texts::entry_unreadable(path_to_utf8_lossy(failure.path),
                                 io_error_to_string(failure.error));
}

std::expected<std::vector<fs::path>, TreeDiffError> changed_entries(const fs::path& copy,
                                                                    const fs::path& original) {
  return Comparison(copy, original).run();
}

}  // namespace tarnwick
