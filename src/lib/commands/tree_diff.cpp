#include "commands/tree_diff.hpp"

#include <optional>
#include <unordered_map>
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

class Comparison {
 public:
  Comparison(const fs::path& copy, const fs::path& original) : copy_(copy), original_(original) {}

  // Compares the folder `rel` of both trees; without `in_original` the original lacks it, and
  // its entries are only checked (the folder itself is given already).
  std::expected<void, TreeDiffError> folder(const fs::path& rel, bool in_original) {
    auto entries = list(copy_ / rel);
    if (!entries) return Failure(std::move(entries.error()));
    std::unordered_map<fs::path::string_type, platform::EntryStat> originals;
    if (in_original) {
      auto listed = list(original_ / rel);
      if (!listed) return Failure(std::move(listed.error()));
      originals.reserve(listed->size());
      for (Listed& entry : *listed) originals.emplace(entry.name.native(), entry.stat);
    }
    for (const Listed& entry : *entries) {
      const fs::path path = rel / entry.name;
      const auto found = originals.find(entry.name.native());
      const platform::EntryStat* before = found == originals.end() ? nullptr : &found->second;
      std::optional<platform::EntryStat> followed;
      if (before && before->kind == Kind::link && entry.stat.kind == Kind::regular) {
        // The copy follows a link to a file: its copy is that file's, with its size and time.
        auto target = platform::followed_stat(original_ / path);
        if (target) followed = *target;
        before = followed ? &*followed : nullptr;
      }
      if (before && before->kind != entry.stat.kind) before = nullptr;
      if (auto checked = this->entry(path, entry.stat, before, in_original); !checked) {
        return checked;
      }
    }
    return {};
  }

  std::vector<fs::path> changed;

 private:
  // One entry of the copy; `before` is the original's entry of the same kind, if any.
  std::expected<void, TreeDiffError> entry(const fs::path& path, const platform::EntryStat& now,
                                           const platform::EntryStat* before, bool report) {
    switch (now.kind) {
      case Kind::other:
        return Failure(TreeDiffError{copy_ / path, make_error_code(IoFailure::not_regular_file)});
      case Kind::folder:
        if (report && !before) changed.push_back(path);
        return folder(path, report && before);
      case Kind::regular:
        if (before && before->size == now.size && before->modified == now.modified) return {};
        if (report) changed.push_back(path);
        return readable(path);
      case Kind::link: {
        auto target = platform::link_target(copy_ / path);
        if (!target) return Failure(TreeDiffError{copy_ / path, target.error()});
        if (before) {
          auto earlier = platform::link_target(original_ / path);
          if (!earlier) return Failure(TreeDiffError{original_ / path, earlier.error()});
          if (*earlier == *target) return {};
        }
        if (report) changed.push_back(path);
        return {};
      }
    }
    return {};
  }

  // A file that is given must open for reading, so that its copy does.
  std::expected<void, TreeDiffError> readable(const fs::path& path) {
    auto file = platform::File::open_read(copy_ / path);
    if (!file) return Failure(TreeDiffError{copy_ / path, file.error()});
    return {};
  }

  const fs::path& copy_;
  const fs::path& original_;
};

}  // namespace

std::string tree_diff_error_text(const TreeDiffError& failure) {
  if (failure.error == IoFailure::not_regular_file) {
    return file_error_text(failure.path, failure.error);
  }
  return texts::entry_unreadable(path_to_utf8_lossy(failure.path),
                                 io_error_to_string(failure.error));
}

std::expected<std::vector<fs::path>, TreeDiffError> changed_entries(const fs::path& copy,
                                                                    const fs::path& original) {
  Comparison comparison(copy, original);
  if (auto compared = comparison.folder(fs::path(), true); !compared) {
    return Failure(std::move(compared.error()));
  }
  return std::move(comparison.changed);
}

}  // namespace tarnwick
