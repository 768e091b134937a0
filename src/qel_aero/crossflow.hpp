#pragma once
// Viscous crossflow (body lift): the efficiency and crossflow drag of a body at angle of
// attack, and the held linear lookup that every constant chart of the aerodynamics uses.
#include <array>
#include <cstddef>
#include <span>

namespace qel_aero::crossflow {

// The value at x of the table (knots strictly increasing, values of the same length):
// x held to the end knots, linear in its segment; NaN for a NaN x. A table whose first knot
// lies above its last, or whose lists differ in length or are empty, is a programming error
// and stops the program.
double held_linear(std::span<const double> knots, std::span<const double> values, double x);

// Crossflow efficiency η of a body at low speed against its fineness ratio.
inline constexpr std::array<double, 12> fineness_knots = {2, 4, 6, 8, 10, 12, 15, 20, 25, 30, 35, 40};
inline constexpr std::array<double, 12> fineness_eta = {0.577, 0.607, 0.643, 0.668, 0.685, 0.701,
                                                        0.724, 0.753, 0.775, 0.795, 0.805, 0.815};

// Compressible efficiency ηM against crossflow Mach number, and J, the largest share
// (ηM − 0.69)/(1 − 0.69) reached at any point up to each one.
inline constexpr std::array<double, 12> compressible_mach = {0,   0.4, 0.5, 0.6, 0.7, 0.8,
                                                             0.9, 1.0, 1.1, 1.2, 1.4, 1.6};
inline constexpr std::array<double, 12> compressible_eta = {0.69,  0.717, 0.804, 0.815, 0.845, 0.994,
                                                            0.979, 0.769, 0.91,  0.937, 0.985, 0.984};
inline constexpr std::array<double, 12> compressible_share = [] {
  std::array<double, 12> out{};
  double largest = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double share = (compressible_eta[i] - 0.69) / (1.0 - 0.69);
    if (share > largest) largest = share;
    out[i] = largest;
  }
  return out;
}();

// Crossflow drag coefficient of a circular cylinder against crossflow Mach number.
inline constexpr std::array<double, 26> cylinder_mach = {0,   0.2, 0.3, 0.35, 0.4, 0.45, 0.5, 0.6, 0.7,
                                                         0.8, 0.9, 1.0, 1.1,  1.2, 1.4,  1.5, 1.6, 1.8,
                                                         2.0, 2.4, 2.8, 3.2,  3.6, 4.0,  4.4, 4.8};
inline constexpr std::array<double, 26> cylinder_drag = {
    1.2,   1.2,   1.21, 1.237, 1.271, 1.305, 1.334, 1.458, 1.552, 1.515, 1.56,  1.985, 1.785,
    1.676, 1.555, 1.53, 1.489, 1.44,  1.403, 1.363, 1.336, 1.32,  1.305, 1.285, 1.272, 1.266};

// The low-speed efficiency ηf of a body of this fineness ratio (held to [2, 40]).
double eta_low(double fineness);

// The crossflow factor η·cdc of a body of low-speed efficiency ηf at crossflow Mach number
// Mc (NaN taken as 0). Allocates nothing.
double crossflow_factor_from_eta_low(double eta_low, double crossflow_mach);

// The body-lift term per radian at angle of attack α and Mach M of a body of low-speed
// efficiency ηf: sin α·(sin α/α)·(its crossflow factor at M·|sin α|), 0 where that vanishes.
// Times the body's planform area over the reference area, it is the body's crossflow slope.
double body_lift(double angle_of_attack_rad, double mach, double eta_low);
// sin α/α, taken as 1 − α²/6 where α is tiny, from α and its sine.
double lift_scale(double angle_of_attack_rad, double sin_alpha);
// body_lift from sin α and sin α/α, for a caller that works them out once for many bodies.
double body_lift_with(double sin_alpha, double lift_scale, double mach, double eta_low);

}  // namespace qel_aero::crossflow
