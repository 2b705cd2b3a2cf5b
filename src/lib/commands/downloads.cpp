#include "commands/downloads.hpp"

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/http_options.hpp"
#include "base/json_value_text.hpp"
#include "commands/archive.hpp"
#include "commands/file_names.hpp"
#include "commands/files.hpp"
#include "commands/http_get.hpp"
#include "commands/io_error.hpp"
#include "commands/mods.hpp"
#include "commands/paths.hpp"
#include "commands/room.hpp"
#include "commands/smapi.hpp"
#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {
namespace {

// Counts the body and sends one "download-progress" event per chunk when a length is known.
class Progress {
 public:
  Progress(const EmitEvent& emit, std::string hash) : emit_(emit), hash_(std::move(hash)) {}

  void start(std::uint64_t length) { length_ = length; }

  std::expected<void, std::string> add(std::size_t chunk) {
    received_ += chunk;
    if (length_ == 0) return {};
    std::string payload = "{\"hash\":";
    append_json_string(payload, hash_);
    payload += ",\"pct\":" + std::to_string(progress_percent(received_, length_)) + "}";
    return emit_(texts::kProgressEvent, std::move(payload));
  }

 private:
  const EmitEvent& emit_;
  std::string hash_;
  std::uint64_t length_ = 0;
  std::uint64_t received_ = 0;
};

bool is_sha256_hex(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Streams the body into a temporary file beside the target. Only a complete body replaces
// the target, so an earlier file of that name survives a failed download, and two
// downloads of one name never mix their bytes in one file. When the mod is listed under a
// SHA-256 (64 lower-case hexadecimal digits), the body is hashed as it streams and must
// match it before it takes the target's place.
class FileSink final : public HttpSink {
 public:
  FileSink(fs::path target, Progress& progress, std::string_view expected_hash)
      : target_(std::move(target)),
        temp_(temporary_name(target_)),
        progress_(progress),
        room_(target_.parent_path()) {
    if (is_sha256_hex(expected_hash)) expected_hash_ = expected_hash;
  }
  ~FileSink() override {
    file_.reset();
    if (!committed_) {
      std::error_code ignored;
      fs::remove(temp_, ignored);
    }
  }

  std::expected<void, std::string> on_head(std::uint64_t length) override {
    // An announced length that does not fit is refused before anything is written.
    if (length > 0 && !room_.take(length)) return disk_full();
    announced_ = length;
    if (expected_hash_) {
      hasher_ = platform::Sha256::create();
      if (!hasher_) return std::unexpected(std::string(texts::kSha256Unavailable));
    }
    auto file = platform::File::create(temp_);
    if (!file) return std::unexpected(io_error_to_string(file.error()));
    file_.emplace(std::move(*file));
    progress_.start(length);
    return {};
  }

  std::expected<void, std::string> on_chunk(std::span<const std::byte> chunk) override {
    // The announced length was counted at the head; a body longer than that is counted again.
    received_ += chunk.size();
    if (received_ > announced_ &&
        !room_.take(std::min<std::uint64_t>(chunk.size(), received_ - announced_)))
      return disk_full();
    if (auto e = file_->write_all(chunk)) return std::unexpected(io_error_to_string(e));
    if (hasher_) hasher_->update(chunk);
    return progress_.add(chunk.size());
  }

  // Closes the complete file, checks its hash and puts it in the target's place.
  std::expected<void, std::string> commit() {
    if (auto e = file_->close()) return std::unexpected(io_error_to_string(e));
    if (expected_hash_) {
      const std::string actual = sha256_hex(hasher_->finish());
      if (actual != *expected_hash_) {
        return std::unexpected(texts::download_hash_mismatch(*expected_hash_, actual));
      }
    }
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    if (ec) return std::unexpected(io_error_to_string(ec));
    committed_ = true;
    return {};
  }

 private:
  // A short name: a target name near the system's limit still has room for its part file.
  static fs::path temporary_name(const fs::path& target) {
    return target.parent_path() / temporary_entry_name(file_names::kDownloadPartSuffix);
  }

  std::unexpected<std::string> disk_full() const {
    return std::unexpected(texts::download_disk_full(room_.reserve()));
  }

  fs::path target_;
  fs::path temp_;
  Progress& progress_;
  DiskRoom room_;
  std::uint64_t announced_ = 0;
  std::uint64_t received_ = 0;
  std::optional<std::string> expected_hash_;
  std::optional<platform::Sha256> hasher_;
  std::optional<platform::File> file_;
  bool committed_ = false;
};

// Holds the whole body in memory. Room for the announced length is set aside up front, but
// never more than kMaxReserve: a server may announce any length. A body that outgrows the
// memory the program can get ends the download with an error text.
class MemorySink final : public HttpSink {
 public:
  explicit MemorySink(Progress& progress) : progress_(progress) {}

  std::expected<void, std::string> on_head(std::uint64_t length) override {
    // An announced length that does not fit is refused before anything is read.
    if (length > 0 && !memory_fits(length)) return out_of_memory();
    if (length > 0) body.reserve(static_cast<std::size_t>(std::min(length, kMaxReserve)));
    progress_.start(length);
    return {};
  }
  std::expected<void, std::string> on_chunk(std::span<const std::byte> chunk) override {
    auto bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    // A body that outgrows its buffer needs a larger one beside it: that must fit as well.
    if (body.size() + chunk.size() > body.capacity() &&
        !memory_fits(std::max(2 * body.capacity(), body.size() + chunk.size())))
      return out_of_memory();
    try {
      body.insert(body.end(), bytes, bytes + chunk.size());
    } catch (const std::bad_alloc&) {
      return out_of_memory();
    } catch (const std::length_error&) {
      return out_of_memory();
    }
    return progress_.add(chunk.size());
  }

  std::vector<std::uint8_t> body;

 private:
  static constexpr std::uint64_t kMaxReserve = std::uint64_t{64} << 20;
  static std::unexpected<std::string> out_of_memory() {
    return std::unexpected(std::string(texts::kDownloadOutOfMemory));
  }
  Progress& progress_;
};

}  // namespace

std::expected<AppState, std::string> download_mod_to_profile(
    StateStore& store, const EmitEvent& emit, const std::string& profile_id, const std::string& url,
    const std::string& file_name, ModRef mod_ref) {
  Progress progress(emit, mod_ref.hash);
  return install_into_profile(
      store, profile_id, file_name, mod_ref,
      ModFile{.put = [&](const fs::path& target) -> std::expected<void, std::string> {
                FileSink sink(target, progress, mod_ref.hash);
                if (auto got = http_get(url, sink); !got) return std::unexpected(got.error());
                return sink.commit();
              },
              .open_archive = [](const fs::path& file) { return ZipArchive::open_file(file); }});
}

std::expected<void, std::string> download_and_install_smapi(StateStore& store,
                                                            const EmitEvent& emit,
                                                            const std::string& url) {
  Progress progress(emit, std::string(texts::kSmapiProgressHash));
  MemorySink sink(progress);
  if (auto got = http_get(url, sink); !got) return std::unexpected(got.error());
  auto game = find_game_path();
  if (!game) return std::unexpected(std::string(texts::kSmapiGameNotFound));
  return install_smapi_from_zip(store, sink.body, *game);
}

}  // namespace tarnwick
