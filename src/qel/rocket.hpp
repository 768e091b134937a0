#pragma once
// The facade's rocket: a design tree with the motor configuration it flies and its recovery
// devices, built part by part from the nose back or wrapped around a design read from a file.
// The builder keeps parts in a sensible order (the nose first, then tubes and transitions
// stacked aft, fins, a motor tube and masses on the last body tube) and checks every number,
// naming the quantity. A refused call leaves the rocket exactly as it was.
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qel/error.hpp"
#include "qel/motor.hpp"
#include "qel_design/config.hpp"
#include "qel_design/fins.hpp"
#include "qel_design/mass.hpp"
#include "qel_design/material.hpp"
#include "qel_design/shapes.hpp"
#include "qel_design/tree.hpp"
#include "qel_sim/metrics.hpp"
#include "qel_sim/recovery.hpp"

namespace qel::rocket {

using error::Error;

// A built-in material by its id (`qel_design::materials`).
std::expected<qel_design::material::Material, Error> material(std::string_view id);

// A shoulder at the end of a nose or transition: length, outer radius (on a nose, 0 takes the
// radius from the tube behind it), wall and whether its far end is closed.
struct Shoulder {
  double length_m = 0;
  double radius_m = 0;
  double wall_m = 0;
  bool capped = false;
};

struct Nose {
  qel_design::shapes::NoseShape shape;  // with its parameter
  double length_m = 0;
  std::optional<double> wall_m;      // absent: solid
  std::optional<double> diameter_m;  // absent: the rocket's
  qel_design::material::Material material;
  std::optional<Shoulder> shoulder;
  std::string name = "Nose cone";

  Nose named(std::string new_name) const;
};

struct Tube {
  double length_m = 0;
  double wall_m = 0;
  std::optional<double> diameter_m;  // absent: the part before it, else the rocket's
  qel_design::material::Material material;
  std::string name = "Body tube";

  Tube named(std::string new_name) const;
};

struct Transition {
  double length_m = 0;
  double aft_diameter_m = 0;              // 0 closes it to a point
  std::optional<double> wall_m;           // absent: solid
  std::optional<double> fore_diameter_m;  // absent: the part before it
  qel_design::shapes::NoseShape shape;    // conical unless given
  qel_design::material::Material material;
  std::optional<Shoulder> fore_shoulder;
  std::optional<Shoulder> aft_shoulder;
  std::string name = "Transition";

  Transition named(std::string new_name) const;
};

struct Fins {
  qel_design::fins::FinSet fins;
  qel_design::tree::Position position;  // on the tube: reference and aft offset
  std::string name = "Fins";

  Fins named(std::string new_name) const;
};

struct MotorTube {
  double length_m = 0;
  double bore_m = 0;
  double wall_m = 0;
  double overhang_m = 0;  // how far the motor's aft end stands past the tube's
  qel_design::material::Material material;
  qel_design::tree::Position position;
  std::string name = "Motor tube";

  MotorTube named(std::string new_name) const;
};

struct Mass {
  double mass_kg = 0;
  double packed_length_m = 0;  // 0 and 0: a point mass
  double packed_diameter_m = 0;
  qel_design::tree::Position position;
  std::string name = "Mass";

  Mass named(std::string new_name) const;
};

// The part-by-part state.
struct Build {
  bool started = false;                   // a body part has been added
  double aft_radius_m = 0;                // of the last body part added
  std::optional<std::size_t> last_tube;   // in the first stage's body components
  std::optional<std::string> motor_tube;  // the motor tube's component id
  double diameter_m = 0;                  // the rocket's: its nose's and first tube's by default

  friend bool operator==(const Build&, const Build&) = default;
};

class Rocket {
 public:
  // A rocket `diameter_m` across (finite and positive) with one empty stage, "sustainer".
  static std::expected<Rocket, Error> create(std::string name, double diameter_m);
  // A rocket around a design, flying the design's configuration `configuration_id`. It takes no
  // parts and no motor through the builder; recovery devices it takes.
  static std::expected<Rocket, Error> from_design(qel_design::tree::Rocket design,
                                                  std::string configuration_id);

  // Body parts, stacked aft of each other in the first stage.
  std::expected<void, Error> add_nose(const Nose& nose);
  std::expected<void, Error> add_tube(const Tube& tube);
  std::expected<void, Error> add_transition(const Transition& transition);
  // Attached parts, on the last body tube added.
  std::expected<void, Error> add_fins(const Fins& fins);
  std::expected<void, Error> add_motor_tube(const MotorTube& motor_tube);
  std::expected<void, Error> add_mass(const Mass& mass);
  // Appended to the devices flown with the rocket, unchecked: a flight checks them.
  void add_parachute(qel_sim::recovery::Device device);
  // The motor in the motor tube, as the rocket's one motor configuration (replacing any before).
  std::expected<void, Error> set_motor(const motor::Motor& motor);

  // The selected configuration assembled, once the design checks find no error.
  std::expected<qel_design::config::Assembly, Error> assemble() const;
  // At `time_s` after ignition (finite, not negative).
  std::expected<qel_design::mass::MassProperties, Error> mass_properties(double time_s) const;
  // The weakest static margin at `time_s` after ignition and a Mach number.
  std::expected<qel_sim::metrics::Margin, Error> margin(double time_s, double mach) const;
  // `margin`'s calibres; none where the rocket has no normal force.
  std::expected<std::optional<double>, Error> static_margin_cal(double time_s, double mach) const;

  const qel_design::tree::Rocket& design() const { return design_; }
  const std::optional<Build>& build() const { return build_; }
  const std::vector<qel_sim::recovery::Device>& devices() const { return devices_; }
  const std::optional<std::string>& configuration() const { return configuration_; }
  // The design laid out, as a flight takes it.
  std::expected<qel_design::config::LaidOut, qel_design::error::DesignError> laid_out() const;

  // Equal designs, build states, devices and configurations.
  friend bool operator==(const Rocket& a, const Rocket& b) {
    return a.design_ == b.design_ && a.build_ == b.build_ && a.devices_ == b.devices_ &&
           a.configuration_ == b.configuration_;
  }

 private:
  Rocket() = default;

  // What the queries and flights of an unchanged rocket share: the lay-out, the design checks'
  // verdict with the assembly, and the aerodynamic model, each made once, by whichever query
  // asks first (queries may run on several threads at once). Copies of a rocket share it; a
  // builder method that changes the design starts a new one.
  struct Prepared;
  // `use` given the rocket's record; a moved-from rocket, which has none, gets one for the call.
  template <class Use>
  auto with_prepared(Use&& use) const;
  // Forgets what was made of the design before a change.
  void design_changed();

  // Checks that parts may go on, and gives the builder state.
  std::expected<Build*, Error> builder();
  // The first free id: the word, else "{word}-{n}" from 2 up.
  std::string free_id(std::string_view word) const;
  // Appends a body component to the first stage; `tube` marks a body tube.
  std::expected<void, Error> push_body(qel_design::tree::Component component, double aft_radius_m, bool tube);
  // Appends an attached component to the last body tube's children; gives its id.
  std::expected<std::string, Error> attach(qel_design::tree::Component component);

  qel_design::tree::Rocket design_;
  std::optional<Build> build_;
  std::vector<qel_sim::recovery::Device> devices_;
  std::optional<std::string> configuration_;
  std::shared_ptr<Prepared> prepared_;
};

}  // namespace qel::rocket
