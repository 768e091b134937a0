#pragma once
// Replaces the program's operator new with one that counts, so that a test can show that a hot
// path allocates nothing. A replacement cannot be inline: include this header in exactly one
// source file of a test program.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace support {
// Every allocation through operator new since the program started, on any thread.
inline std::atomic<std::size_t> allocations{0};
}  // namespace support

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  support::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
