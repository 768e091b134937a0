#pragma once
// Builders of design parts, components and rockets for tests and benchmarks: one call per value,
// with the dimensions a test states and plain defaults for the rest. Test materials are massless
// unless a density is given, so that a test weighs only what it puts there on purpose.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel_design/fins.hpp"
#include "qel_design/material.hpp"
#include "qel_design/parts.hpp"
#include "qel_design/tree.hpp"
#include "qel_motor/motor.hpp"

namespace support {

namespace design = qel_design;

// A bulk material named "Test".
design::material::Material bulk(double kg_m3 = 0.0);
// A built-in material by its id; an unknown id throws.
design::material::Material named(std::string_view id);

design::tree::Component component(std::string id, design::tree::Part part,
                                  std::optional<design::tree::Position> position = std::nullopt,
                                  std::vector<design::tree::Component> children = {});
design::tree::Stage stage(std::string id, std::vector<design::tree::Component> components);
design::tree::Rocket rocket(std::vector<design::tree::Stage> stages, std::string name = "R");

// A filled conical nose cone.
design::parts::NoseCone nose(double length_m, double base_radius_m,
                             design::material::Material material = bulk());
// A filled conical transition; narrowing aft when the fore radius is the larger.
design::parts::Transition transition(double length_m, double fore_radius_m, double aft_radius_m,
                                     design::material::Material material = bulk());
// `count` pods whose axes stand `radial_offset_m` off the rocket's axis.
design::parts::PodSet pod_set(std::uint32_t count, double radial_offset_m);
design::parts::BodyTube tube(double length_m, double outer_radius_m, double thickness_m = 0.002,
                             design::material::Material material = bulk());
design::parts::InnerTube inner(double length_m, double outer_radius_m, double thickness_m = 0.001,
                               std::vector<std::array<double, 2>> cluster_m = {},
                               design::material::Material material = bulk());
design::parts::CenteringRing centering_ring(double length_m, double inner_radius_m, double outer_radius_m,
                                            design::material::Material material = bulk());
design::fins::FinSet trapezoidal_fins(std::uint32_t count, design::fins::Trapezoidal planform,
                                      double thickness_m, design::material::Material material = bulk());

design::parts::LaunchLug launch_lug(double length_m, double outer_radius_m, double thickness_m,
                                    std::uint32_t count = 1, design::material::Material material = bulk());
// Buttons of `height_m` in all, of which a base and a flange of the outer diameter and a waist of
// the inner one between.
design::parts::RailButton rail_buttons(double outer_diameter_m, double inner_diameter_m, double height_m,
                                       double base_height_m, double flange_height_m, std::uint32_t count = 1,
                                       design::material::Material material = bulk());

// A motor from a thrust curve and its envelope (m, kg). The values are a test's own; one the
// motor model refuses throws, failing the test that asked for it.
std::shared_ptr<const qel_motor::motor::SolidMotor> envelope_motor(std::vector<double> times_s,
                                                                   std::vector<double> thrusts_n,
                                                                   double diameter_m, double length_m,
                                                                   double propellant_kg, double loaded_kg);

}  // namespace support
