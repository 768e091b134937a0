#pragma once
// The number of allocations the whole test program has made, so that a test can show that the
// hot paths of a flight make none.
#include <cstddef>

namespace qel_sim::probe {

std::size_t allocation_count();

}  // namespace qel_sim::probe
