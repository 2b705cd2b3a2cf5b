/*
 * Keeps a count of the disk room above the reserve and asks the disk again only when needed;
 * memory_fits checks memory against the same reserve.
 */
#include "commands/room.hpp"

#include <system_error>

#include "base/http_options.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;

namespace tarnwick {

DiskRoom::DiskRoom(fs::path dir)
    : dir_(std::move(dir)), keep_free_(download_limits().min_free_space) {}

bool DiskRoom::take(std::uint64_t size) {
  if (size > room_ || since_measured_ >= kRecheckBytes) measure();
  if (size > room_) return false;
  room_ -= size;
  since_measured_ += size;
  return true;
}

void DiskRoom::measure() {
  since_measured_ = 0;
  std::error_code ec;
  const fs::space_info info = fs::space(dir_, ec);
  // An error, or a disk that reports an unknown amount, gives unlimited room, so no write is
  // refused here.
  if (ec || info.available == static_cast<std::uintmax_t>(-1)) {
    room_ = UINT64_MAX;
    return;
  }
  // For example, 10 GiB free with a 2 GiB reserve gives 8 GiB of room; less free space than the
  // reserve gives 0.
  room_ = info.available > keep_free_ ? info.available - keep_free_ : 0;
}

bool memory_fits(std::uint64_t size) {
  const auto available = platform::available_memory();
  if (!available) return true;
  const std::uint64_t keep_free = download_limits().min_free_space;
  return *available > keep_free && size <= *available - keep_free;
}

}  // namespace tarnwick
