/*
 * Replaces the global unaligned new and delete operators for the whole test program. Each
 * allocation through them adds one to a shared atomic counter and takes its block from malloc, and
 * every matching delete returns it through free. allocation_count reads that counter, so a test
 * can compare it before and after a call.
 */
#include "allocations.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> allocations{0};
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Every unaligned form, so that no block made by one allocator is freed by another.
namespace {
void* counted(std::size_t size) noexcept {
  // The count rises even when malloc then fails.
  allocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-size request asks malloc for one byte, because a null return from malloc(0) would read
  // as failure and throw.
  return std::malloc(size == 0 ? 1 : size);
}
void* counted_or_throw(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
}  // namespace
void* operator new(std::size_t size) { return counted_or_throw(size); }
void* operator new[](std::size_t size) { return counted_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace qel_sim::probe {

// Relaxed order is enough, since only the count is read and no other data is ordered by it.
std::size_t allocation_count() { return allocations.load(std::memory_order_relaxed); }

}  // namespace qel_sim::probe
