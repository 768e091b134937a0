#pragma once
// A branch of recorded data as OpenRocket stores it, for the benchmarks that read large
// documents: rows of 50 columns, numbers of up to 17 digits with a few values not computed.
// The same count gives the same rows on every call.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "qel_io/ork/simulations.hpp"
#include "qel_text/number.hpp"

namespace bench_support {

inline qel_io::ork::simulations::StoredBranch stored_branch(std::size_t rows) {
  using qel_io::ork::simulations::Row;
  qel_io::ork::simulations::StoredBranch branch{"Sustainer", {}, {}, {}};
  for (int j = 0; j < 50; ++j) branch.types.push_back("Column " + qel_text::number::integer(j));
  std::uint64_t x = 88172645463325252u;
  branch.rows.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    Row row;
    row.reserve(50);
    for (int j = 0; j < 50; ++j) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      if (x % 32 == 0)
        row.push_back(std::nullopt);
      else
        row.push_back(static_cast<double>(x % 2000000) / 1024.0 - 500.0 +
                      static_cast<double>(x >> 40) * 1e-12);
    }
    branch.rows.push_back(std::move(row));
  }
  return branch;
}

}  // namespace bench_support
