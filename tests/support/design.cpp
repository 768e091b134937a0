/*
 * Builders of design values for tests. Each default-constructs one part, component, stage or
 * rocket, sets only the fields it takes and moves strings, vectors and materials in. Every other
 * field keeps its default for the caller to change afterwards. Calls nest, a component taking
 * children built the same way, as calisto.cpp builds its rocket. Only `named` and `envelope_motor`
 * can fail, and both fail by throwing, so a bad fixture stops the test that built it.
 */
#include "support/design.hpp"

#include <stdexcept>
#include <utility>

#include "qel_design/materials.hpp"

namespace support {

using namespace qel_design;

// The density alone sets the mass; with the header's default of zero the material weighs nothing.
material::Material bulk(double kg_m3) { return {"Test", material::Bulk{kg_m3}}; }

material::Material named(std::string_view id) {
  // `find` returns null for an unknown id; the throw puts that id in its message instead of
  // leaving a null pointer to be read.
  const materials::BuiltinMaterial* row = materials::find(id);
  if (row == nullptr) throw std::invalid_argument("no built-in material has the id " + std::string(id));
  return row->material();
}

tree::Component component(std::string id, tree::Part part, std::optional<tree::Position> position,
                          std::vector<tree::Component> children) {
  tree::Component c;
  c.id = std::move(id);
  c.part = std::move(part);
  c.position = std::move(position);
  c.children = std::move(children);
  return c;
}

tree::Stage stage(std::string id, std::vector<tree::Component> components) {
  tree::Stage s;
  s.id = std::move(id);
  s.components = std::move(components);
  return s;
}

// No configuration is added, so a rocket from here has no motor until the caller fills
// `configurations`.
tree::Rocket rocket(std::vector<tree::Stage> stages, std::string name) {
  tree::Rocket r;
  r.name = std::move(name);
  r.stages = std::move(stages);
  return r;
}

// Shape and wall are fixed, conical and filled; a test wanting another shape sets `shape` on the
// result, as flight_rockets.hpp does.
parts::NoseCone nose(double length_m, double base_radius_m, material::Material material) {
  parts::NoseCone n;
  n.shape = shapes::Conical{};
  n.length_m = length_m;
  n.base_radius_m = base_radius_m;
  n.wall = solids::Filled{};
  n.material = std::move(material);
  return n;
}

parts::Transition transition(double length_m, double fore_radius_m, double aft_radius_m,
                             material::Material material) {
  parts::Transition t;
  t.shape = shapes::Conical{};
  t.length_m = length_m;
  t.fore_radius_m = fore_radius_m;
  t.aft_radius_m = aft_radius_m;
  t.wall = solids::Filled{};
  t.material = std::move(material);
  return t;
}

// Only count and offset are set; every other field keeps its default.
parts::PodSet pod_set(std::uint32_t count, double radial_offset_m) {
  parts::PodSet p;
  p.count = count;
  p.radial_offset_m = radial_offset_m;
  return p;
}

parts::BodyTube tube(double length_m, double outer_radius_m, double thickness_m,
                     material::Material material) {
  parts::BodyTube t;
  t.length_m = length_m;
  t.outer_radius_m = outer_radius_m;
  t.thickness_m = thickness_m;
  t.material = std::move(material);
  return t;
}

parts::InnerTube inner(double length_m, double outer_radius_m, double thickness_m,
                       std::vector<std::array<double, 2>> cluster_m, material::Material material) {
  parts::InnerTube t;
  t.length_m = length_m;
  t.outer_radius_m = outer_radius_m;
  t.thickness_m = thickness_m;
  t.cluster_m = std::move(cluster_m);
  t.material = std::move(material);
  return t;
}

parts::CenteringRing centering_ring(double length_m, double inner_radius_m, double outer_radius_m,
                                    material::Material material) {
  parts::CenteringRing r;
  r.length_m = length_m;
  r.inner_radius_m = inner_radius_m;
  r.outer_radius_m = outer_radius_m;
  r.material = std::move(material);
  return r;
}

// Cross section and cant stay at their defaults; calisto.cpp sets both on the returned set.
fins::FinSet trapezoidal_fins(std::uint32_t count, fins::Trapezoidal planform, double thickness_m,
                              material::Material material) {
  fins::FinSet f;
  f.count = count;
  f.planform = planform;
  f.thickness_m = thickness_m;
  f.material = std::move(material);
  return f;
}

parts::LaunchLug launch_lug(double length_m, double outer_radius_m, double thickness_m, std::uint32_t count,
                            material::Material material) {
  parts::LaunchLug l;
  l.length_m = length_m;
  l.outer_radius_m = outer_radius_m;
  l.thickness_m = thickness_m;
  l.count = count;
  l.material = std::move(material);
  return l;
}

parts::RailButton rail_buttons(double outer_diameter_m, double inner_diameter_m, double height_m,
                               double base_height_m, double flange_height_m, std::uint32_t count,
                               material::Material material) {
  parts::RailButton b;
  b.outer_diameter_m = outer_diameter_m;
  b.inner_diameter_m = inner_diameter_m;
  b.height_m = height_m;
  b.base_height_m = base_height_m;
  b.flange_height_m = flange_height_m;
  b.count = count;
  b.material = std::move(material);
  return b;
}

std::shared_ptr<const qel_motor::motor::SolidMotor> envelope_motor(std::vector<double> times_s,
                                                                   std::vector<double> thrusts_n,
                                                                   double diameter_m, double length_m,
                                                                   double propellant_kg, double loaded_kg) {
  // Each `.value()` throws std::bad_expected_access when the curve or the envelope is refused, so
  // a bad test value fails its test here.
  auto curve = qel_motor::curve::ThrustCurve::create(std::move(times_s), std::move(thrusts_n)).value();
  // Returned as a shared pointer to const, the type a mounted motor's `motor` field takes in
  // flight_rockets.hpp and calisto.cpp.
  return std::make_shared<const qel_motor::motor::SolidMotor>(
      qel_motor::motor::SolidMotor::from_envelope(std::move(curve), diameter_m, length_m, propellant_kg,
                                                  loaded_kg)
          .value());
}

}  // namespace support
