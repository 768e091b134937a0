#pragma once
// Replaces the program's operator new with one that keeps the bytes held through it and their
// peak, so that a test can show what a reader holds at most. Include in one source file only.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace live_bytes {

inline std::atomic<std::int64_t> held{0};
inline std::atomic<std::int64_t> peak{0};

inline void note(std::int64_t change) {
  const std::int64_t now = held.fetch_add(change, std::memory_order_relaxed) + change;
  std::int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

// The most held above what was held when the measured call began.
template <class F>
std::int64_t peak_during(F&& f) {
  const std::int64_t before = held.load();
  peak.store(before);
  f();
  return peak.load() - before;
}

inline void* take(std::size_t size) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) note(static_cast<std::int64_t>(malloc_usable_size(p)));
  return p;
}
inline void* take_or_throw(std::size_t size) {
  if (void* p = take(size)) return p;
  throw std::bad_alloc();
}
inline void give(void* p) noexcept {
  if (p == nullptr) return;
  note(-static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace live_bytes

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return live_bytes::take_or_throw(size); }
void* operator new[](std::size_t size) { return live_bytes::take_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return live_bytes::take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return live_bytes::take(size); }
void operator delete(void* p) noexcept { live_bytes::give(p); }
void operator delete[](void* p) noexcept { live_bytes::give(p); }
void operator delete(void* p, std::size_t) noexcept { live_bytes::give(p); }
void operator delete[](void* p, std::size_t) noexcept { live_bytes::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { live_bytes::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { live_bytes::give(p); }
#pragma GCC diagnostic pop
