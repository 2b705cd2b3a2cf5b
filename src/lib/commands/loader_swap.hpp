// Replacing the loader's files in the game folder whole or not at all. The new files are first
// written into a folder of the program's own in the game folder; then, as moves of one change,
// each file that they replace moves aside into that folder and the new one takes its place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "commands/change.hpp"

namespace tarnwick {

class LoaderStage {
 public:
  // Makes the folder ".tarnwick-<pid>-<n>.unpack" in the game folder.
  static std::expected<LoaderStage, std::string> begin(const std::filesystem::path& game);

  LoaderStage(LoaderStage&& other) noexcept;
  LoaderStage& operator=(LoaderStage&&) = delete;
  // Removes the folder unless a change has taken it over.
  ~LoaderStage();

  // Where the new file of the game folder's `relative` path is written.
  std::filesystem::path staged(const std::filesystem::path& relative) const;

  // Refuses, before anything changes, a game file that the new ones would replace but may not
  // be changed (read-only, held by a running program) or that is a folder, naming it; then
  // plans the swap of every new file within `change`, which takes the folder over.
  std::expected<void, std::string> plan(Change& change);

 private:
  LoaderStage(std::filesystem::path game, std::filesystem::path folder)
      : game_(std::move(game)), folder_(std::move(folder)) {}

  std::filesystem::path game_;
  std::filesystem::path folder_;
  bool handed_over_ = false;
};

// The folders inside a loader's swap folder: the new files, and the earlier ones moved aside.
inline constexpr std::string_view kLoaderNewFolder = "new";
inline constexpr std::string_view kLoaderOldFolder = "old";

// The files (anything but a real folder) under `root`, as paths relative to it, in order.
std::expected<std::vector<std::filesystem::path>, std::error_code> files_under(
    const std::filesystem::path& root);

}  // namespace tarnwick
