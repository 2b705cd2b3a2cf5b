// The program's own operator new and delete. They behave as the standard ones do (the
// new-handler is called for as long as one is set and the memory cannot be had), except that
// the std::bad_alloc thrown in the end carries the size of the request that failed, so that
// the start-up can report it.
#pragma once

#include <cstddef>
#include <new>
#include <optional>

namespace tarnwick {

class AllocationFailure final : public std::bad_alloc {
 public:
  explicit AllocationFailure(std::size_t size) noexcept : size_(size) {}
  std::size_t size() const noexcept { return size_; }
  const char* what() const noexcept override { return "memory allocation failed"; }

 private:
  std::size_t size_;
};

// The size of the failed request that `error` reports, when the program's operator new threw
// it; none for a std::bad_alloc from elsewhere (an over-aligned allocation, a library's throw).
std::optional<std::size_t> failed_request_size(const std::bad_alloc& error) noexcept;

}  // namespace tarnwick
