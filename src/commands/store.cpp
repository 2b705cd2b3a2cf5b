#include "commands/store.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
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

std::expected<std::string, std::error_code> read_text_file(const fs::path& path) {
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(file.error());
  std::string text;
  std::array<std::byte, 65536> buffer;
  for (;;) {
    auto n = file->read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    text.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
  if (!is_valid_utf8(text)) return std::unexpected(make_error_code(IoFailure::invalid_utf8));
  return text;
}

std::expected<AppState, std::string> load_state(const fs::path& app_dir) {
  auto text = read_text_file(app_dir / texts::kStateFileName);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return default_app_state();
    return std::unexpected(texts::state_unreadable(io_error_to_string(text.error())));
  }
  auto state = parse_app_state(*text);
  if (!state) return std::unexpected(texts::state_unreadable(state.error()));
  return state;
}

std::expected<void, std::string> save_state(const fs::path& app_dir, const AppState& state) {
  std::error_code ec;
  fs::create_directories(app_dir, ec);
  if (ec) return std::unexpected(io_error_to_string(ec));

  static std::atomic<unsigned> counter{0};
  const fs::path target = app_dir / texts::kStateFileName;
  const fs::path temp =
      app_dir / (std::string(texts::kStateFileName) + "." + std::to_string(::getpid()) + "." +
                 std::to_string(counter++) + ".tmp");
  const std::string text = app_state_to_json_pretty(state);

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
    if (auto e = file->close()) return fail(e);
  }
  fs::rename(temp, target, ec);
  if (ec) return fail(ec);
  platform::sync_dir(app_dir);
  return {};
}

fs::path profile_dir(const fs::path& app_dir, std::string_view id) {
  return app_dir / "profiles" / fs::path(std::string(id));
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
  std::error_code ec;
  fs::create_directories(dest, ec);
  if (ec) return ec;
  fs::directory_iterator it(source, ec);
  if (ec) return ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const fs::path target = dest / entry.path().filename();
    // A link to a folder is not a real folder: it is handed to the file copy below.
    auto type = entry.symlink_status(ec).type();
    if (ec) return ec;
    if (type == fs::file_type::directory) {
      if (auto e = copy_dir_recursive(entry.path(), target)) return e;
    } else {
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, ec);
      if (ec) return ec;
    }
  }
  return ec;
}

std::expected<std::string, std::string> hash_file(const fs::path& path) {
  auto file = platform::File::open_read(path);
  if (!file) return std::unexpected(io_error_to_string(file.error()));

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return std::unexpected(std::string("SHA-256 is not available"));
  }
  std::vector<std::byte> buffer(65536);
  for (;;) {
    auto n = file->read(buffer);
    if (!n) return std::unexpected(io_error_to_string(n.error()));
    if (*n == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer.data(), *n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::expected<void, std::string> check_entry_name(std::string_view name) {
  const char* why = nullptr;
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
  return {};
}

std::optional<std::string> path_to_utf8(const fs::path& path) {
  const std::string& native = path.native();
  if (!is_valid_utf8(native)) return std::nullopt;
  return native;
}

AppState load_profiles() {
  const fs::path app_dir = app_data_dir();
  std::lock_guard lock(state_lock);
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
