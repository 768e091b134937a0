#pragma once
// A Monte Carlo run as one table: a row per sample in index order, a named column per drawn
// quantity and per result, and its CSV text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qel_analysis/montecarlo/engine.hpp"
#include "qel_core/alternatives.hpp"
#include "qel_sim/envelope.hpp"

namespace qel_analysis::table {

// One column's entries, one per row.
class Values : public qel_core::Alternatives<Values> {
 public:
  struct U64 {
    std::vector<std::uint64_t> values;
    friend bool operator==(const U64&, const U64&) = default;
  };
  // An absent entry is a value the sample does not have (a failed sample, a peak not reached).
  struct F64 {
    std::vector<std::optional<double>> values;
    friend bool operator==(const F64&, const F64&) = default;
  };
  // An empty text where the sample has none.
  struct Text {
    std::vector<std::string> values;
    friend bool operator==(const Text&, const Text&) = default;
  };

  using Variant = std::variant<U64, F64, Text>;

  template <class V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, Values>)
  Values(V&& v) : variant_(std::forward<V>(v)) {}  // NOLINT

  const Variant& variant() const noexcept { return variant_; }
  // The number of entries.
  std::size_t size() const noexcept;

  friend bool operator==(const Values&, const Values&) = default;

 private:
  Variant variant_;
};

struct Column {
  std::string name;
  Values values;
  friend bool operator==(const Column&, const Column&) = default;
};

struct RunTable {
  std::vector<Column> columns;  // index, outcome, …, the draws, the results, flags
  std::uint64_t rows = 0;       // the number of samples

  // The table of a run; linear in rows × columns and never fails.
  static RunTable create(const montecarlo::Run& run);

  // The first column with exactly this name, or null.
  const Column* column(std::string_view name) const;

  // A header of the column names, then a line per row, each line ending in CR LF. Numbers are
  // written in the shortest form that reads back to the same bits ("NaN", "inf" and "-inf"
  // included); an absent value is an empty cell, and so is a row past a column's end.
  std::string csv() const;
};

// "GroundHit" → "ground_hit": the text up to its first white space, "(" or "{", each ASCII
// capital but a leading one turned into "_" and its lower case.
std::string snake_name(std::string_view text);

// The CSV cell of a text: as it is, unless it holds a comma, a double quote, CR or LF; then
// wrapped in double quotes with every inner double quote doubled.
std::string quoted(std::string_view text);

// "unstable_under_power", …, "beyond_envelope".
std::string_view flag_name(const qel_sim::envelope::EnvelopeFlag& flag);

}  // namespace qel_analysis::table
