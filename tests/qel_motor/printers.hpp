#pragma once
// Readable test failures for the readers' result types.
#include <ostream>

#include "qel_motor/text.hpp"

namespace qel_motor::text {

inline void PrintTo(const ParseWarning& w, std::ostream* os) {
  *os << "{line " << w.line << ", kind " << static_cast<int>(w.kind) << ", \"" << w.message << "\"}";
}

}  // namespace qel_motor::text
