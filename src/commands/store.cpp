/*
 * Finds the program folder, reads and writes "state.json", names and clears temporary entries,
 * checks names and paths from commands, and turns paths into UTF-8 text and back. load_state and
 * save_state are the two halves of a change to the state; the command bodies hold state_lock
 * across both, as load_profiles and save_state_cmd do. Temporary names carry the writer's process
 * id, so remove_stale_temporaries can read that id back and remove only entries whose process is
 * no longer running.
 */
#include "commands/store.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <vector>

#include "commands/io_error.hpp"
#include "commands/texts.hpp"
#include "commands/utf8.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {

fs::path app_data_dir() {
  return platform::roaming_app_data_dir().value_or(fs::path(".")) / texts::kProgramFolderName;
}

std::expected<RegularFile, std::error_code> open_regular_file(const fs::path& path) {
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(file.error());
  auto info = file->info();
  if (!info) return std::unexpected(info.error());
  using Kind = platform::File::Info::Kind;
  // A folder keeps the system's own error, so its text comes from the system; any other kind that
  // is not regular is refused before a single read, so a pipe or device is never waited on.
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
  // The buffer is sized once from the size at opening, and the lambda's return value trims it to
  // what was read: with a size of 100 and a file that shrank to 60, the reads give 60, then 0, and
  // the text holds 60 bytes.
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
  // A read error discards whatever part was already read.
  if (failed) return std::unexpected(failed);
  if (!is_valid_utf8(text)) return std::unexpected(make_error_code(IoFailure::invalid_utf8));
  return text;
}

std::expected<AppState, std::string> load_state(const fs::path& app_dir) {
  auto text = read_text_file(app_dir / texts::kStateFileName);
  if (!text) {
    // Only a missing file counts as a fresh start; a folder, a device or text that is not UTF-8 is
    // reported, so the state is never silently reset.
    if (text.error() == std::errc::no_such_file_or_directory) return default_app_state();
    return std::unexpected(
        texts::state_unreadable(file_error_text(app_dir / texts::kStateFileName, text.error())));
  }
  auto state = parse_app_state(*text);
  if (!state) return std::unexpected(texts::state_unreadable(state.error()));
  return state;
}

std::expected<void, std::string> save_state(const fs::path& app_dir, const AppState& state) {
  if (auto ec = platform::create_dirs(app_dir)) return std::unexpected(io_error_to_string(ec));

  // With the process id, this counter keeps each call's temporary name distinct within the run;
  // the name has the form that state_temporary_owner reads back.
  static std::atomic<unsigned> counter{0};
  const fs::path target = app_dir / texts::kStateFileName;
  const fs::path temp =
      app_dir /
      (std::string(texts::kStateFileName) + "." + std::to_string(platform::current_process_id()) +
       "." + std::to_string(counter++) + std::string(texts::kTemporaryFileSuffix));
  const std::string text = app_state_to_json_pretty(state);

  // Removes the temporary file, ignoring any failure of that removal, and reports the error that
  // caused the failure.
  auto fail = [&](std::error_code error) -> std::expected<void, std::string> {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected(io_error_to_string(error));
  };
  {
    auto file = platform::File::create(temp);
    if (!file) return fail(file.error());
    if (auto e = file->write_all(std::as_bytes(std::span(text)))) return fail(e);
    // The data reaches the disk before the rename, so a crash leaves the old or the new state.
    if (auto e = file->sync()) return fail(e);
    // The file is closed inside its block before the rename, so the replace works on a finished,
    // closed file.
    if (auto e = file->close()) return fail(e);
  }
  if (auto e = platform::replace_file(temp, target)) return fail(e);
  platform::sync_dir(app_dir);
  return {};
}

std::string temporary_entry_name(std::string_view suffix) {
  // Separate from save_state's counter; with process id 4242 and a count of 0, the suffix ".part"
  // gives the prefix followed by "4242-0.part".
  static std::atomic<unsigned> counter{0};
  return std::string(texts::kTemporaryPrefix) + std::to_string(platform::current_process_id()) +
         "-" + std::to_string(counter++) + std::string(suffix);
}

namespace {

// Reads "<digits>" + `separator` + "<digits>" + `suffix` at the start of `text` (all of it) and
// gives the first number: the process id in a temporary name.
std::optional<std::uint32_t> temporary_owner(std::string_view text, char separator,
                                             std::string_view suffix) {
  // Traced for "4242-7.part" with '-' and ".part": the suffix goes, the first '-' splits "4242"
  // from "7", both are digits, and 4242 is the owner.
  if (!text.ends_with(suffix)) return std::nullopt;
  text.remove_suffix(suffix.size());
  const std::size_t split = text.find(separator);
  if (split == std::string_view::npos) return std::nullopt;
  const std::string_view pid = text.substr(0, split);
  const std::string_view count = text.substr(split + 1);
  auto digits = [](std::string_view s) {
    // At most 10 digits each keeps the sum within 64 bits; "4294967296" still fits there and is
    // refused only by the check after the loop. Since the split is at the first separator, "1-2-3"
    // leaves "2-3" as the count and is refused.
    return !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == s.npos;
  };
  if (!digits(pid) || !digits(count)) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : pid) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The owner of ".tarnwick-<pid>-<n>" followed by one of `suffixes`, or none.
std::optional<std::uint32_t> temporary_entry_owner(
    std::string_view name, std::initializer_list<std::string_view> suffixes) {
  if (!name.starts_with(texts::kTemporaryPrefix)) return std::nullopt;
  name.remove_prefix(texts::kTemporaryPrefix.size());
  // The suffixes are tried in order, and the first one that matches gives the owner.
  for (std::string_view suffix : suffixes) {
    if (auto owner = temporary_owner(name, '-', suffix)) return owner;
  }
  return std::nullopt;
}

// The owner of "state.json.<pid>.<n>.tmp", or none.
std::optional<std::uint32_t> state_temporary_owner(std::string_view name) {
  const std::string prefix = std::string(texts::kStateFileName) + ".";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  return temporary_owner(name, '.', texts::kTemporaryFileSuffix);
}

template <class Owner>
void remove_stale_in(const fs::path& dir, Owner owner_of) {
  // Paths are gathered first and removed only after the listing ends, so the folder does not
  // change while it is being listed.
  std::vector<fs::path> stale;
  platform::list_dir(dir, [&](const platform::DirEntry& entry) {
    const auto name = path_to_utf8(entry.path.filename());
    // A name that is not valid UTF-8 has no owner and stays.
    const auto owner = name ? owner_of(*name) : std::nullopt;
    if (owner && !platform::process_running(*owner)) stale.push_back(entry.path);
    // Returning no error keeps the listing going past every entry; the results of listing and
    // removal are not used.
    return std::error_code();
  });
  for (const fs::path& path : stale) platform::remove_tree(path);
}

std::optional<std::uint32_t> mods_temporary_owner(std::string_view name) {
  return temporary_entry_owner(name, {texts::kDownloadPartSuffix, texts::kUnpackSuffix});
}

}  // namespace

bool is_mods_temporary(std::string_view name) { return mods_temporary_owner(name).has_value(); }

void remove_stale_temporaries(const fs::path& app_dir) {
  remove_stale_in(app_dir, state_temporary_owner);
  platform::list_dir(app_dir / "profiles", [](const platform::DirEntry& entry) {
    // Only real folders are searched, so a link under "profiles" does not lead the removal
    // somewhere else.
    if (entry.is_real_dir) remove_stale_in(entry.path / "Mods", mods_temporary_owner);
    return std::error_code();
  });
  if (auto game = find_game_path()) {
    // Copies that a switch of an earlier version took from a download under way, and the old
    // "Mods" folder of a switch that was killed while removing it.
    remove_stale_in(*game / texts::kGameModsFolderName, mods_temporary_owner);
    remove_stale_in(*game, [](std::string_view name) {
      return temporary_entry_owner(name, {texts::kDiscardSuffix});
    });
  }
}

fs::path profile_dir(const fs::path& app_dir, std::string_view id) {
  // The id goes in unchecked; callers check it first (refuse_nul, check_entry_name) where it comes
  // from outside.
  return app_dir / "profiles" / path_from_utf8(id);
}

fs::path profile_mods_dir(const fs::path& app_dir, std::string_view id) {
  return profile_dir(app_dir, id) / "Mods";
}

std::optional<fs::path> find_game_path() {
  fs::path game = platform::game_folder();
  std::error_code ec;
  (void)fs::status(game, ec);
  if (ec) return std::nullopt;
  return game;
}

std::error_code copy_dir_recursive(const fs::path& source, const fs::path& dest) {
  if (auto e = platform::create_dirs(dest)) return e;
  // list_dir passes on the first error returned by the callback, which makes the copy stop there,
  // with what was copied so far left in place.
  return platform::list_dir(source, [&](const platform::DirEntry& entry) {
    const fs::path target = dest / entry.path.filename();
    // A link to a folder is not a real folder: it is handed to the file copy.
    if (entry.is_real_dir) return copy_dir_recursive(entry.path, target);
    return platform::copy_file(entry.path, target);
  });
}

std::expected<void, std::string> refuse_nul(std::string_view name) {
  if (name.find('\0') == std::string_view::npos) return {};
  return std::unexpected(texts::entry_name_refused(name, texts::kHoldsNul));
}

std::expected<void, std::string> check_path_text(std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return {};
  return std::unexpected(texts::path_refused(path, texts::kPathHoldsNul));
}

std::expected<void, std::string> check_entry_name(std::string_view name) {
  const char* why = nullptr;
  // The checks run in order, and the first one that fails gives the reason: "a/b" is refused for
  // its separator and never reaches the later checks.
  if (name.empty()) {
    why = "the name is empty";
  } else if (name == "." || name == "..") {
    why = "the name refers to a folder itself";
  } else if (name.find_first_of("/\\") != std::string_view::npos) {
    why = "the name holds a path separator";
  } else if (name.find(':') != std::string_view::npos) {
    why = "the name holds ':'";
  }
  if (why != nullptr) return std::unexpected(texts::entry_name_refused(name, why));
  // The system reads a path only up to a NUL: "a.dll\0.txt" would name "a.dll".
  if (auto refused = refuse_nul(name); !refused) return refused;
  // Names that this system maps to a device or to another name (Windows).
  if (auto unusable = platform::unusable_entry_name(name)) {
    return std::unexpected(texts::entry_name_refused(name, *unusable));
  }
  return {};
}

namespace {

// A path's native text: UTF-8 bytes on Linux, UTF-16 on Windows. Each system uses one.
[[maybe_unused]] std::optional<std::string> native_to_utf8(std::string_view native, bool lossy) {
  // On Linux a name that is valid UTF-8 is copied unchanged; otherwise it becomes lossy text or
  // none. The type of path::native chooses the overload, so on each system one of the two is
  // unused.
  if (is_valid_utf8(native)) return std::string(native);
  if (lossy) return to_valid_utf8_lossy(native);
  return std::nullopt;
}

[[maybe_unused]] std::optional<std::string> native_to_utf8(std::wstring_view native, bool lossy) {
  return utf16_to_utf8(native, lossy);
}

}  // namespace

std::optional<std::string> path_to_utf8(const fs::path& path) {
  return native_to_utf8(path.native(), false);
}

std::string path_to_utf8_lossy(const fs::path& path) {
  return *native_to_utf8(path.native(), true);
}

fs::path path_from_utf8(std::string_view text) {
  // A char8_t view makes fs::path read the bytes as UTF-8 on every system.
  return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

AppState load_profiles() {
  const fs::path app_dir = app_data_dir();
  std::lock_guard lock(state_lock);
  // Any failure to load shows up as the default state here; save_state_cmd refuses to write over
  // such a file.
  return load_state(app_dir).value_or(default_app_state());
}

std::expected<void, std::string> save_state_cmd(const AppState& state) {
  const fs::path app_dir = app_data_dir();
  std::lock_guard lock(state_lock);
  // An unreadable stored file is never replaced by a page that only saw the default state.
  if (auto stored = load_state(app_dir); !stored) return std::unexpected(stored.error());
  return save_state(app_dir, state);
}

}  // namespace tarnwick
