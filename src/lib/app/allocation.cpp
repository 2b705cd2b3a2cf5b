// Replaces the ordinary (not over-aligned) forms of the global operator new and delete, all
// over malloc and free: the forms that are not replaced here keep the library's own pairs.
#include "app/allocation.hpp"

#include <cstdlib>

namespace tarnwick {
namespace {

void* allocate(std::size_t size) {
  // A request of 0 bytes still gives a distinct pointer.
  if (size == 0) size = 1;
  for (;;) {
    if (void* memory = std::malloc(size)) return memory;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw AllocationFailure(size);
    handler();
  }
}

void* allocate_or_null(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

std::optional<std::size_t> failed_request_size(const std::bad_alloc& error) noexcept {
  if (const auto* failure = dynamic_cast<const AllocationFailure*>(&error)) return failure->size();
  return std::nullopt;
}

}  // namespace tarnwick

void* operator new(std::size_t size) { return tarnwick::allocate(size); }
void* operator new[](std::size_t size) { return tarnwick::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return tarnwick::allocate_or_null(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return tarnwick::allocate_or_null(size);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
