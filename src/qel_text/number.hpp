#pragma once
// Text forms of numbers. Every number that becomes text goes through here, so each
// layout is written once. All of them start from the shortest decimal digits that read
// back to the same 64-bit value (of equally short digit strings, the nearest).
#include <cstdint>
#include <string>

namespace qel_text::number {

// The shortest round-trip digits of a finite, non-zero |x|: x = 0.d1d2...dk × 10^(exponent+1),
// i.e. d1.d2...dk × 10^exponent. For zero, digits is "0" and exponent 0.
struct Digits {
  std::string digits;  // no leading or trailing zeros (except the lone "0")
  int exponent = 0;    // power of ten of the first digit
  bool negative = false;
};
Digits shortest_digits(double x);

// Messages and notes: no exponent, no fractional part when whole ("1", "0.5",
// "0.0000001", "100000000000000000000000" for 1e23), "-0" for negative zero,
// "NaN", "inf", "-inf".
std::string plain(double x);

// The JSON writers' float: plain decimal with ".0" when whole for a power of ten of the
// first digit from -5 to 15, else "d1.d2…e±E" (1e+16, 1e-6, 5e-324); zero "0.0", "-0.0".
// A non-finite value is written "null".
std::string json(double x);

// Findings and CSV cells: ".0" kept on whole values, plain decimal for magnitudes from
// 1e-4 up to 1e16 and for zero, otherwise exponent form without a plus sign ("1e-5",
// "1.5e16"); "NaN", "inf", "-inf".
std::string debug(double x);
// debug's text appended to `out`, with no string of its own: for writers of many numbers.
void append_debug(std::string& out, double x);

// Scientific notation: shortest digits, a lowercase e and the exponent without plus sign or
// padding ("2.5e0", "1.5e-3", "0e0"); "NaN", "inf", "-inf".
std::string scientific(double x);

// A fixed number of decimals, rounded to nearest with ties to even on the exact binary
// value ("{:.1}"); "NaN", "inf", "-inf".
std::string fixed(double x, int decimals);

// Whole numbers in decimal.
std::string integer(std::int64_t n);
std::string integer(std::uint64_t n);
inline std::string integer(int n) { return integer(static_cast<std::int64_t>(n)); }
inline std::string integer(unsigned n) { return integer(static_cast<std::uint64_t>(n)); }
inline std::string integer(long long n) { return integer(static_cast<std::int64_t>(n)); }
inline std::string integer(unsigned long long n) { return integer(static_cast<std::uint64_t>(n)); }
// The decimal digits appended to `out`, with no string of their own.
void append_integer(std::string& out, std::uint64_t n);

}  // namespace qel_text::number
