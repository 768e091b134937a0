#pragma once
// Replaces the program's operator new with one that counts, so that a test can show that a hot
// path allocates nothing. A replacement cannot be inline: include this header in exactly one
// source file of a test program.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "support/allocations.hpp"

// Every unaligned form, so that a block is never made by one allocator and freed by another
// (the library's temporary buffers use the nothrow forms).
namespace support::detail {
inline void* counted(std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
inline void* counted_or_throw(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
}  // namespace support::detail

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return support::detail::counted_or_throw(size); }
void* operator new[](std::size_t size) { return support::detail::counted_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return support::detail::counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return support::detail::counted(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
