#pragma once
// The count kept by support/counting_new.hpp, for every source file of a test program that reads
// it; the counting itself is included once per program.
#include <atomic>
#include <cstddef>

namespace support {
// Every allocation through operator new since the program started, on any thread.
inline std::atomic<std::size_t> allocations{0};
}  // namespace support
