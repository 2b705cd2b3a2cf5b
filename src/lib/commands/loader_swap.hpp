// Replacing the loader's files in the game folder whole or not at all. The new files are first
// written into a folder of the program's own beside the game's files; then each file that they
// replace moves aside into that folder and the new one takes its place. A failure puts the
// earlier files back, and so does the next start after the program was killed in the middle.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace tarnwick {

class LoaderSwap {
 public:
  // Makes the folder ".tarnwick-<pid>-<n>.loader" in the game folder.
  static std::expected<LoaderSwap, std::string> begin(const std::filesystem::path& game);

  LoaderSwap(LoaderSwap&& other) noexcept;
  LoaderSwap& operator=(LoaderSwap&&) = delete;
  // Unless committed: puts back what was replaced and removes the folder.
  ~LoaderSwap();

  // Where the new file of the game folder's `relative` path is written.
  std::filesystem::path staged(const std::filesystem::path& relative) const;

  // Refuses, before anything changes, a game file that the new ones would replace but may not
  // be changed (read-only, held by a running program) or that is a folder, naming it; then
  // swaps every new file in. A failure part-way puts the earlier files back.
  std::expected<void, std::string> commit();

 private:
  LoaderSwap(std::filesystem::path game, std::filesystem::path folder)
      : game_(std::move(game)), folder_(std::move(folder)) {}

  std::filesystem::path game_;
  std::filesystem::path folder_;
  bool done_ = false;
};

// Puts back the earlier loader from the folder of a swap that did not end (`folder`, in the game
// folder `game`) and removes the folder; what cannot go back now stays for the next start.
void undo_loader_swap(const std::filesystem::path& folder, const std::filesystem::path& game);

}  // namespace tarnwick
