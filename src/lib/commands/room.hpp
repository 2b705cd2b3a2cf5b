// The room that the program's writes may take: on a disk, what is free there above the reserve
// that downloads and unpacking always leave; in memory, what the system can give without
// swapping, less the same reserve.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tarnwick {

// The room left on the disk of a folder above the reserve. The disk is asked again when a
// write would use up the room it last gave, and at least once every kRecheckBytes written, so
// that other writers filling it are noticed too. A disk that cannot say is not refused: its
// writes report a full disk themselves.
class DiskRoom {
 public:
  explicit DiskRoom(std::filesystem::path dir);

  // Whether `size` more bytes fit; counts them as written when they do.
  bool take(std::uint64_t size);
  // The free space that stays untouched.
  std::uint64_t reserve() const { return keep_free_; }

 private:
  static constexpr std::uint64_t kRecheckBytes = std::uint64_t{1} << 20;
  void measure();

  std::filesystem::path dir_;
  std::uint64_t keep_free_;
  std::uint64_t room_ = 0;
  std::uint64_t since_measured_ = 0;
};

// Whether a buffer of `size` bytes fits in the memory available now, above the reserve. A
// system that cannot say is not refused: the allocation reports it.
bool memory_fits(std::uint64_t size);

}  // namespace tarnwick
