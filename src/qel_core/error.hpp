/*
 * One error type for the numerical core: a tagged union of twelve small records covering table
 * building and lookup, random state, quadrature, and out-of-domain quantities. Each record holds
 * only the numbers its message prints. Equality is defaulted all the way down, so two errors are
 * equal when they hold the same alternative with equal fields. Because fields are compared as
 * doubles, one holding NaN is unequal even to itself. Callers test and unpack through is<T>() and
 * as<T>() from Alternatives, and to_string() renders the text.
 */
#pragma once
// The numerical core's error: tables, random state, quadrature, earth and geodesy.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "qel_core/alternatives.hpp"

namespace qel_core::error {

// Alternatives casts itself to CoreError and reads variant(), so variant() must stay public and
// const.
class CoreError : public qel_core::Alternatives<CoreError> {
 public:
  // needed is the least knot count a table accepts; got is the count it was given.
  struct TooFewKnots {
    std::size_t needed = 0;
    std::size_t got = 0;
    friend bool operator==(const TooFewKnots&, const TooFewKnots&) = default;
  };
  struct LengthMismatch {
    std::size_t abscissae = 0;
    std::size_t ordinates = 0;
    friend bool operator==(const LengthMismatch&, const LengthMismatch&) = default;
  };
  struct NotFinite {
    std::size_t index = 0;
    friend bool operator==(const NotFinite&, const NotFinite&) = default;
  };
  struct NotIncreasing {
    std::size_t index = 0;
    friend bool operator==(const NotIncreasing&, const NotIncreasing&) = default;
  };
  // x is the requested abscissa, and lower and upper are the range printed in the message.
  struct OutOfRange {
    double x = 0;
    double lower = 0;
    double upper = 0;
    friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
  };
  struct IntervalOverflow {
    std::size_t interval = 0;
    friend bool operator==(const IntervalOverflow&, const IntervalOverflow&) = default;
  };
  struct ExtrapolationNotFinite {
    double x = 0;
    friend bool operator==(const ExtrapolationNotFinite&, const ExtrapolationNotFinite&) = default;
  };
  struct NanLookup {
    friend bool operator==(const NanLookup&, const NanLookup&) = default;
  };
  struct BadRandomState {
    friend bool operator==(const BadRandomState&, const BadRandomState&) = default;
  };
  struct IntegrandNotFinite {
    double x = 0;
    friend bool operator==(const IntegrandNotFinite&, const IntegrandNotFinite&) = default;
  };
  // Reports which output component failed, its value and error estimate, and how many subintervals
  // were used.
  struct NotConverged {
    std::size_t component = 0;
    double value = 0;
    double error = 0;
    std::size_t subintervals = 0;
    friend bool operator==(const NotConverged&, const NotConverged&) = default;
  };
  // `what` names the quantity in words with its unit; it is always a constant of the program.
  struct Domain {
    // Only a view is held, so copying an error never copies its text.
    std::string_view what;
    double value = 0;
    friend bool operator==(const Domain&, const Domain&) = default;
  };

  using Variant = std::variant<TooFewKnots, LengthMismatch, NotFinite, NotIncreasing, OutOfRange,
                               IntervalOverflow, ExtrapolationNotFinite, NanLookup, BadRandomState,
                               IntegrandNotFinite, NotConverged, Domain>;

  // Implicit, so that a variant converts wherever a CoreError is expected
  // (`return std::unexpected(CoreError::Domain{...})`).
  template <typename V>
    requires std::is_constructible_v<Variant, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, CoreError>)
  CoreError(V&& v) : variant_(std::forward<V>(v)) {}

  // Returned by reference for the Alternatives queries. The reference lives as long as the error
  // does.
  const Variant& variant() const { return variant_; }

  std::string to_string() const;

  // Compares the field-less Alternatives base and then the variants. Different alternatives always
  // compare unequal.
  friend bool operator==(const CoreError&, const CoreError&) = default;

 private:
  Variant variant_;
};

}  // namespace qel_core::error
