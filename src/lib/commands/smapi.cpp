#include "commands/smapi.hpp"

#include <nlohmann/json.hpp>
#include <ranges>
#include <system_error>

#include "base/json_value_text.hpp"
#include "commands/archive.hpp"
#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/io_error.hpp"
#include "commands/loader_swap.hpp"
#include "commands/paths.hpp"
#include "commands/room.hpp"
#include "commands/state_store.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

bool exists_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The loader's version: the rest of the first key of "libraries", in byte order, that begins
// with "StardewModdingAPI/" and goes on past it. None when anything on the way is missing.
std::optional<std::string> read_smapi_version(const fs::path& deps_file) {
  auto text = read_text_file(deps_file);
  if (!text) return std::nullopt;
  const nlohmann::json deps = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!deps.is_object()) return std::nullopt;
  auto libraries = deps.find("libraries");
  if (libraries == deps.end() || !libraries->is_object()) return std::nullopt;
  // The object's keys are kept in ascending byte order.
  const std::string_view prefix = file_names::kSmapiLibraryPrefix;
  for (const auto& [key, value] : libraries->items()) {
    if (key.size() > prefix.size() && key.starts_with(prefix)) return key.substr(prefix.size());
  }
  return std::nullopt;
}

// A payload name that could land outside the game folder, or on a device or another name than
// its own (a component that the system cannot hold, on Windows).
bool is_unsafe_payload_name(std::string_view name) {
  if (name.starts_with('/')) return true;
  if (name.size() >= 2 &&
      ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) &&
      name[1] == ':') {
    return true;
  }
  for (auto part : name | std::views::split('/')) {
    const std::string_view component(part.begin(), part.end());
    if (component == "..") return true;
    if (!component.empty() && component != "." && platform::unusable_entry_name(component)) {
      return true;
    }
  }
  return false;
}

// The installer's payload entry, whole; entries that cannot be opened are passed over. A
// payload that states more than the memory available is refused before it is read, and the
// reading stops where the payload gives more than it stated.
std::expected<std::vector<std::uint8_t>, std::string> read_payload(ZipArchive& installer) {
  const std::uint64_t count = installer.entry_count();
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!installer.entry_name(i).ends_with(file_names::kSmapiPayload)) continue;
    auto entry = installer.open_entry(i);
    if (!entry) continue;
    if (!memory_fits(installer.entry_size(i)))
      return std::unexpected(std::string(texts::kSmapiPayloadTooLarge));
    return read_entry(*entry);
  }
  return std::unexpected(texts::smapi_payload_missing());
}

// Writes the payload's files into the swap's folder. Refused before anything is written when
// they, with the game's dependency file, add up to more than the room on the game's disk.
std::expected<void, std::string> stage_payload(ZipArchive& payload, const fs::path& game,
                                               const LoaderStage& swap) {
  const fs::path game_deps = game / file_names::kGameDeps;
  std::uint64_t total = 0;
  const std::uint64_t count = payload.entry_count();
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t size = payload.entry_size(i);
    total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
  }
  std::error_code ec;
  if (const std::uintmax_t deps_size = fs::file_size(game_deps, ec); !ec) total += deps_size;
  DiskRoom room(game);
  if (!room.take(total)) return std::unexpected(texts::unpack_disk_full(room.reserve()));

  std::vector<std::byte> buffer(256 * 1024);
  for (std::uint64_t i = 0; i < count; ++i) {
    if (payload.entry_encrypted(i)) return std::unexpected(texts::zip_encrypted_entry());
    auto entry = payload.open_entry(i);
    if (!entry) return std::unexpected(std::move(entry.error()));
    std::string name(payload.entry_name(i));
    std::ranges::replace(name, '\\', '/');
    // Folders come into being as the parents of files.
    if (name.empty() || name.ends_with('/')) continue;
    if (is_unsafe_payload_name(name)) return std::unexpected(texts::smapi_unsafe_path(name));

    const fs::path path = swap.staged(path_from_utf8(name));
    if (auto e = platform::create_dirs(path.parent_path()))
      return std::unexpected(io_error_to_string(e));
    if (auto copied = copy_entry_to_file(*entry, path, buffer); !copied) return copied;
  }

  if (exists_following_links(game_deps)) {
    if (auto e = platform::copy_file(game_deps, swap.staged(fs::path(file_names::kSmapiDeps))))
      return std::unexpected(io_error_to_string(e));
  }
  return {};
}

}  // namespace

std::string smapi_status_to_json(const SmapiStatus& status) {
  std::string out =
      status.installed ? R"({"installed":true,"version":)" : R"({"installed":false,"version":)";
  auto append_optional = [&out](const std::optional<std::string>& text) {
    if (text) {
      append_json_string(out, *text);
    } else {
      out += "null";
    }
  };
  append_optional(status.version);
  out += R"(,"path":)";
  append_optional(status.path);
  out += '}';
  return out;
}

SmapiStatus detect_smapi() {
  auto game = find_game_path();
  if (!game) return {};
  const fs::path exe = *game / file_names::kSmapiExe;
  if (!exists_following_links(exe)) return {};
  return SmapiStatus{true, read_smapi_version(*game / file_names::kSmapiDeps), path_to_utf8_lossy(exe)};
}

std::expected<void, std::string> install_smapi(StateStore& store,
                                               std::span<const std::uint8_t> zip_bytes) {
  auto game = find_game_path();
  if (!game) return std::unexpected(std::string(texts::kSmapiGameNotFound));
  return install_smapi_from_zip(store, zip_bytes, *game);
}

std::expected<void, std::string> install_smapi_from_zip(StateStore& store,
                                                        std::span<const std::uint8_t> zip_bytes,
                                                        const fs::path& game) {
  auto installer = ZipArchive::open_bytes(zip_bytes);
  if (!installer) return std::unexpected(std::move(installer.error()));
  auto payload_bytes = read_payload(*installer);
  if (!payload_bytes) return std::unexpected(std::move(payload_bytes.error()));
  auto payload = ZipArchive::open_bytes(*payload_bytes);
  if (!payload) return std::unexpected(std::move(payload.error()));

  if (auto e = platform::create_dirs(game)) return std::unexpected(io_error_to_string(e));
  auto swap = LoaderStage::begin(game);
  if (!swap) return std::unexpected(std::move(swap.error()));
  if (auto staged = stage_payload(*payload, game, *swap); !staged) return staged;
  // The swap runs as a change under the state's locks, so that two installs, in this process
  // or in two, never swap their files in turn into a mix.
  return store.change_files([&](Change& change) { return swap->plan(change); });
}

}  // namespace tarnwick
