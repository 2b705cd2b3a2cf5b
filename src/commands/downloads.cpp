#include "commands/downloads.hpp"

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "commands/archive.hpp"
#include "commands/http_get.hpp"
#include "commands/io_error.hpp"
#include "commands/mods.hpp"
#include "commands/smapi.hpp"
#include "commands/store.hpp"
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

// Streams the body into a temporary file beside the target. Only a complete body replaces
// the target, so an earlier file of that name survives a failed download, and two
// downloads of one name never mix their bytes in one file.
class FileSink final : public HttpSink {
 public:
  FileSink(fs::path target, Progress& progress)
      : target_(std::move(target)), temp_(temporary_name(target_)), progress_(progress) {}
  ~FileSink() override {
    file_.reset();
    if (!committed_) {
      std::error_code ignored;
      fs::remove(temp_, ignored);
    }
  }

  std::expected<void, std::string> on_head(std::uint64_t length) override {
    auto file = platform::File::create(temp_);
    if (!file) return std::unexpected(io_error_to_string(file.error()));
    file_.emplace(std::move(*file));
    progress_.start(length);
    return {};
  }

  std::expected<void, std::string> on_chunk(std::span<const std::byte> chunk) override {
    if (auto e = file_->write_all(chunk)) return std::unexpected(io_error_to_string(e));
    return progress_.add(chunk.size());
  }

  // Closes the complete file and puts it in the target's place.
  std::expected<void, std::string> commit() {
    if (auto e = file_->close()) return std::unexpected(io_error_to_string(e));
    std::error_code ec;
    fs::rename(temp_, target_, ec);
    if (ec) return std::unexpected(io_error_to_string(ec));
    committed_ = true;
    return {};
  }

 private:
  // A short name: a target name near the system's limit still has room for its part file.
  static fs::path temporary_name(const fs::path& target) {
    return target.parent_path() / temporary_entry_name(texts::kDownloadPartSuffix);
  }

  fs::path target_;
  fs::path temp_;
  Progress& progress_;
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
    if (length > 0) body.reserve(static_cast<std::size_t>(std::min(length, kMaxReserve)));
    progress_.start(length);
    return {};
  }
  std::expected<void, std::string> on_chunk(std::span<const std::byte> chunk) override {
    auto bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    try {
      body.insert(body.end(), bytes, bytes + chunk.size());
    } catch (const std::bad_alloc&) {
      return std::unexpected(std::string(texts::kDownloadOutOfMemory));
    } catch (const std::length_error&) {
      return std::unexpected(std::string(texts::kDownloadOutOfMemory));
    }
    return progress_.add(chunk.size());
  }

  std::vector<std::uint8_t> body;

 private:
  static constexpr std::uint64_t kMaxReserve = std::uint64_t{64} << 20;
  Progress& progress_;
};

// Unpacks the downloaded archive into its unpack folder, then deletes the archive file; a
// failed unpacking deletes it too, so that nothing half-installed stays in the profile.
std::expected<void, std::string> unpack_archive_file(const fs::path& archive_file,
                                                     const fs::path& unpack_dir) {
  {
    auto archive = ZipArchive::open_file(archive_file);
    std::expected<void, std::string> unpacked = archive
                                                    ? unpack_mod_archive(*archive, unpack_dir)
                                                    : std::unexpected(std::move(archive.error()));
    if (!unpacked) {
      platform::remove_entry(archive_file);
      return unpacked;
    }
  }
  if (auto e = platform::remove_entry(archive_file)) return std::unexpected(io_error_to_string(e));
  return {};
}

}  // namespace

std::expected<AppState, std::string> download_mod_to_profile(const EmitEvent& emit,
                                                             const std::string& profile_id,
                                                             const std::string& url,
                                                             const std::string& file_name,
                                                             ModRef mod_ref) {
  // The profile id becomes a folder name as well: checked like the file names, before
  // anything is written.
  for (std::string_view name : {std::string_view(file_name), std::string_view(mod_ref.file_name),
                                std::string_view(profile_id)}) {
    if (auto ok = check_entry_name(name); !ok) return std::unexpected(ok.error());
  }

  const fs::path app_dir = app_data_dir();
  const fs::path mods_dir = profile_mods_dir(app_dir, profile_id);
  std::error_code ec;
  fs::create_directories(mods_dir, ec);
  if (ec) return std::unexpected(io_error_to_string(ec));

  const fs::path target = mods_dir / path_from_utf8(file_name);
  Progress progress(emit, mod_ref.hash);
  {
    FileSink sink(target, progress);
    if (auto got = http_get(url, sink); !got) return std::unexpected(got.error());
    if (auto done = sink.commit(); !done) return std::unexpected(done.error());
  }

  ModRef entry = std::move(mod_ref);
  if (is_mod_archive(file_name)) {
    entry.file_name = unpack_folder_name(file_name);
    if (auto unpacked = unpack_archive_file(target, mods_dir / path_from_utf8(entry.file_name));
        !unpacked) {
      return std::unexpected(unpacked.error());
    }
  }
  return complete_mod_install(app_dir, profile_id, mods_dir, entry);
}

std::expected<void, std::string> download_and_install_smapi(const EmitEvent& emit,
                                                            const std::string& url) {
  Progress progress(emit, std::string(texts::kSmapiProgressHash));
  MemorySink sink(progress);
  if (auto got = http_get(url, sink); !got) return std::unexpected(got.error());
  auto game = find_game_path();
  if (!game) return std::unexpected(std::string(texts::kSmapiGameNotFound));
  return install_smapi_from_zip(sink.body, *game);
}

}  // namespace tarnwick
