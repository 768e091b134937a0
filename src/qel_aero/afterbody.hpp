#pragma once
// Afterbody pressure drag: conical boattails, the relief a boattail gives the base behind it,
// Prandtl–Meyer expansion, and the coupling that walks a run of bodies once and records how
// its boattails, steps and shoulders shield one another.
#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "qel_aero/body.hpp"
#include "qel_aero/error.hpp"

namespace qel_aero::drag {
struct ComponentDragTerms;
struct Tail;
}  // namespace qel_aero::drag

namespace qel_aero::afterbody {

using error::AeroError;

// A conical boattail, with the figures its drag reads.
class Boattail {
 public:
  // Length (finite, > 0), fore diameter and aft diameter (finite, 0 ≤ aft < fore), in m.
  static std::expected<Boattail, AeroError> create(double length_m, double fore_diameter_m,
                                                   double aft_diameter_m);

  // Its pressure drag coefficient on its fore area at a Mach number (finite, not negative).
  // Above Mach 1 it solves one Prandtl–Meyer expansion; it allocates nothing.
  std::expected<double, AeroError> pressure_drag_coefficient(double mach) const;

  double length_m() const { return length_m_; }
  double fore_diameter_m() const { return fore_diameter_m_; }
  double aft_diameter_m() const { return aft_diameter_m_; }
  double area_ratio() const { return area_ratio_; }      // h = (Da/Df)²
  double length_ratio() const { return length_ratio_; }  // λ = L/Df
  double half_angle_rad() const { return half_angle_rad_; }
  double length_factor() const { return length_factor_; }  // g: 1 when short, 0 from fineness 3
  double steepness() const { return steepness_; }          // 0 up to 16°, 1 from 30°: as a base
  double supersonic_match() const { return supersonic_match_; }

  friend bool operator==(const Boattail&, const Boattail&) = default;

 private:
  Boattail() = default;
  // X(M) for M ≥ 1.2: the chart near its start, the expansion beyond.
  std::expected<double, AeroError> supersonic(double mach) const;
  // The part of the supersonic coefficient that the boattail's shallowness leaves.
  std::expected<double, AeroError> shallow_part(double mach) const;

  double length_m_ = 0;
  double fore_diameter_m_ = 0;
  double aft_diameter_m_ = 0;
  double area_ratio_ = 0;
  double length_ratio_ = 0;
  double half_angle_rad_ = 0;
  double length_factor_ = 0;
  double steepness_ = 0;
  double supersonic_match_ = 0;
  // shallow_part(1.2), which every call between Mach 0.8 and 1 reads; none where it failed.
  std::optional<double> transonic_shallow_;
};

// The boattail chart's abscissae and its curves by area ratio.
inline constexpr std::size_t chart_points = 20;
inline constexpr std::array<double, chart_points> chart_abscissae = {0.06, 0.08, 0.1, 0.125, 0.15, 0.2, 0.25,
                                                                     0.3,  0.35, 0.4, 0.5,   0.6,  0.7, 0.8,
                                                                     0.9,  1.0,  1.1, 1.2,   1.3,  1.4};
inline constexpr std::array<double, 8> chart_area_ratios = {0.25, 0.3, 0.35, 0.4, 0.5, 0.6, 0.7, 0.8};

// One chart curve at x: ln C linear in ln x, the end values held.
double chart_curve(std::span<const double, chart_points> curve, double x);
// The chart coefficient C(x, h) of a conical boattail, x in [0, 1.4] and h in [0, 1].
std::expected<double, AeroError> conical_boattail_chart(double x, double h);

// The factor by which a boattail lowers the drag of the base behind it, a being that base's
// area over the boattail's fore area.
std::expected<double, AeroError> boattail_base_pressure_ratio(double mach, double base_area_ratio);

// Pressure coefficient after a Prandtl–Meyer expansion of a flow at M1 ≥ 1 through θ.
std::expected<double, AeroError> expansion_pressure_coefficient(double mach, double turning_rad);

// One body of a run, as the model gives it: the index of its drag terms and its geometry.
struct BodyElement {
  std::size_t terms_index = 0;
  body::BodyGeometry geometry;
};

// Walks a run of bodies (the main body, or one pod set's) fore to aft and records in their
// drag terms the merged boattails, own-boattail shares, curve shares and the base's relief
// sources. Runs once while the model is built, after the run's base area is set.
std::expected<void, AeroError> couple_afterbody(std::vector<drag::ComponentDragTerms>& terms,
                                                std::span<const BodyElement> elements,
                                                double reference_area_m2);

// Appends the tail, or adds its weight to a tail equal to it in every other field.
void add_tail(std::vector<drag::Tail>& tails, const drag::Tail& tail);

}  // namespace qel_aero::afterbody
