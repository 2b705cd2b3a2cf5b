// The game's mod loader, SMAPI: telling whether and in which version it is installed, and
// installing it from its installer archive.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tarnwick {

class StateStore;

struct SmapiStatus {
  bool installed = false;
  std::optional<std::string> version;
  std::optional<std::string> path;
  bool operator==(const SmapiStatus&) const = default;
};

// {"installed":…,"version":…,"path":…}
std::string smapi_status_to_json(const SmapiStatus& status);

// Unpacks the loader's files from the installer's payload (the entry ending in
// "internal/windows/install.dat", itself a zip archive) into `game`, then copies the game's
// dependency file over the loader's. The loader is replaced whole or not at all, as one change
// of the store (LoaderStage): a failure leaves the earlier loader's files as they were.
std::expected<void, std::string> install_smapi_from_zip(StateStore& store,
                                                        std::span<const std::uint8_t> zip_bytes,
                                                        const std::filesystem::path& game);

// Commands.
SmapiStatus detect_smapi();
std::expected<void, std::string> install_smapi(StateStore& store,
                                               std::span<const std::uint8_t> zip_bytes);

}  // namespace tarnwick
