/*
 * Defines one error type for the atmosphere code as a closed set of alternatives in a
 * std::variant. The alternatives are an out-of-range value with its described quantity, the
 * structural faults of a sounding (no levels, heights or pressures out of order, a quantity
 * missing on a level, no surface pressure), and no gust samples. Callers build it implicitly from
 * any alternative and inspect it through variant().
 */
#pragma once
// The error of the atmosphere, its profiles and the winds.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "qel_core/alternatives.hpp"

namespace qel_atmos::error {

class AtmosError : public qel_core::Alternatives<AtmosError> {
 public:
  // `what` names the quantity in words with its unit; always a constant of the program.
  struct Domain {
    std::string_view what;
    double value = 0;
    friend bool operator==(const Domain&, const Domain&) = default;
  };
  struct NoLevels {
    friend bool operator==(const NoLevels&, const NoLevels&) = default;
  };
  struct NoGustSamples {
    friend bool operator==(const NoGustSamples&, const NoGustSamples&) = default;
  };
  struct HeightsNotIncreasing {
    std::size_t level = 0;
    friend bool operator==(const HeightsNotIncreasing&, const HeightsNotIncreasing&) = default;
  };
  struct MissingOnLevel {
    std::size_t level = 0;
    std::string_view quantity;
    friend bool operator==(const MissingOnLevel&, const MissingOnLevel&) = default;
  };
  struct PressureNotDecreasing {
    std::size_t level = 0;
    double pressure_pa = 0;
    double below_pa = 0;
    friend bool operator==(const PressureNotDecreasing&, const PressureNotDecreasing&) = default;
  };
  struct NoSurfacePressure {
    friend bool operator==(const NoSurfacePressure&, const NoSurfacePressure&) = default;
  };

  using Variant = std::variant<Domain, NoLevels, NoGustSamples, HeightsNotIncreasing, MissingOnLevel,
                               PressureNotDecreasing, NoSurfacePressure>;

  // The constraint lets any alternative convert implicitly, as in
  // `std::unexpected(AtmosError::NoLevels{})`. It excludes AtmosError itself so that copying and
  // moving still use the implicit copy and move constructors rather than this template.
  template <typename V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, AtmosError>)
  AtmosError(V&& v) : variant_(std::forward<V>(v)) {}

  const Variant& variant() const { return variant_; }

  std::string to_string() const;

  // Two errors are equal when they hold the same alternative with equal fields; Domain compares
  // the characters of `what`, not their address.
  friend bool operator==(const AtmosError&, const AtmosError&) = default;

 private:
  Variant variant_;
};

}  // namespace qel_atmos::error
