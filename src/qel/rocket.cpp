/*
 * Builds a rocket design and answers queries about it. Small checks refuse bad numbers before
 * anything changes. The add_ methods then append body components to the first stage or attach
 * components under the last body tube, and set_motor installs one configuration. Each design
 * change replaces the shared Prepared record, so the lay-out, the checked assembly and the
 * aerodynamic model are each made at most once per design state, lazily and under std::call_once.
 * Rockets made from a design have no builder state, so their part and motor calls end in
 * Order::FromDesign.
 */
#include "qel/rocket.hpp"

#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "qel_aero/model.hpp"
#include "qel_design/checks.hpp"
#include "qel_design/materials.hpp"
#include "qel_design/solids.hpp"
#include "qel_text/number.hpp"
#include "qel_text/try.hpp"

namespace qel::rocket {

namespace {

namespace tree = qel_design::tree;
namespace parts = qel_design::parts;
using error::Order;

// Finite and greater than 0.
std::expected<void, Error> positive(std::string_view quantity, double value) {
  // isfinite rejects NaN and both infinities, and the strict comparison rejects +0 and −0. So 0.0
  // is refused and 1e-9 passes.
  if (std::isfinite(value) && value > 0.0) return {};
  return std::unexpected(Error::domain(quantity, value));
}

// +0, −0 or finite and greater than 0.
std::expected<void, Error> not_negative(std::string_view quantity, double value) {
  // −0.0 >= 0.0 holds, so negative zero passes alongside +0.
  if (std::isfinite(value) && value >= 0.0) return {};
  return std::unexpected(Error::domain(quantity, value));
}

std::expected<void, Error> finite_position(const tree::Position& position) {
  // A Position holds either an absolute station or an aft offset. The visit takes whichever number
  // is present, so both alternatives get the same finiteness check.
  const double offset = std::visit(
      [](const auto& p) {
        // Chosen at compile time per alternative. Both branches yield double, so the visit has one
        // result type.
        if constexpr (std::is_same_v<std::decay_t<decltype(p)>, tree::Position::Absolute>) {
          return p.station_m;
        } else {
          return p.aft_offset_m;
        }
      },
      position.value);
  if (std::isfinite(offset)) return {};
  return std::unexpected(Error::domain("position, m", offset));
}

// A shoulder's length and wall positive, and the wall within the radius; the radius itself the
// caller checks, as a nose's may be left to the layout.
std::expected<void, Error> shoulder_wall(const Shoulder& shoulder, std::string_view length_quantity,
                                         std::string_view wall_quantity) {
  // Only length and wall are checked here. wall_within is a separate step that callers run once
  // the radius is known to be positive.
  QEL_TRY_VOID(positive(length_quantity, shoulder.length_m));
  QEL_TRY_VOID(positive(wall_quantity, shoulder.wall_m));
  return {};
}

std::expected<void, Error> wall_within(std::string_view quantity, const Shoulder& shoulder) {
  // A wall equal to the radius passes. Only a wall strictly thicker than the radius is refused.
  if (shoulder.wall_m <= shoulder.radius_m) return {};
  return std::unexpected(Error::domain(quantity, shoulder.wall_m));
}

parts::Shoulder design_shoulder(const Shoulder& shoulder) {
  return parts::Shoulder{shoulder.length_m, shoulder.radius_m, shoulder.wall_m, shoulder.capped};
}

// No wall given means a filled solid; a given wall becomes a shell of that thickness.
qel_design::solids::Wall wall_of(const std::optional<double>& wall_m) {
  if (wall_m) return qel_design::solids::Shell{*wall_m};
  return qel_design::solids::Filled{};
}

// Body components stack and leave position empty; attached components pass their own position.
tree::Component make_component(std::string id, std::string name, tree::Part part,
                               std::optional<tree::Position> position = std::nullopt) {
  tree::Component component;
  component.id = std::move(id);
  component.name = std::move(name);
  component.part = std::move(part);
  component.position = std::move(position);
  return component;
}

// The n of an id written "{word}-{n}" as default ids are (n ≥ 2 in decimal, no leading zero),
// or none. Twenty digits or more would pass any count of ids, and are not read.
std::optional<std::uint64_t> suffix_of(std::string_view id, std::string_view word) {
  // Needs at least one character after "word-". With word "tube": "tube-3" gives 3, while "tubes",
  // "tube-" and "tube-03" give none.
  if (id.size() < word.size() + 2 || !id.starts_with(word) || id[word.size()] != '-') return std::nullopt;
  const std::string_view digits = id.substr(word.size() + 1);
  // front() is safe because the length check above guarantees at least one digit. Nineteen nines
  // is below 2^64, so the loop below cannot overflow.
  if (digits.size() > 19 || digits.front() == '0') return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // "tube-0" and "tube-1" are not default ids, so they do not block a suffix.
  if (n < 2) return std::nullopt;
  return n;
}

template <class Record>
Record renamed(Record record, std::string name) {
  record.name = std::move(name);
  return record;
}

}  // namespace

struct Rocket::Prepared {
  std::once_flag laid_out_once;
  std::optional<std::expected<qel_design::config::LaidOut, qel_design::error::DesignError>> laid_out;
  std::once_flag assembly_once;
  std::optional<std::expected<qel_design::config::Assembly, Error>> assembly;
  std::once_flag model_once;
  std::optional<std::expected<qel_aero::model::AeroModel, Error>> model;

  const std::expected<qel_design::config::LaidOut, qel_design::error::DesignError>& laid_out_of(
      const tree::Rocket& design) {
    // Concurrent first callers block until the single lay_out finishes; later calls return the
    // stored result. The returned reference lives as long as this record.
    std::call_once(laid_out_once, [&] { laid_out = design.lay_out(); });
    return *laid_out;
  }

  // The design checks of the lay-out, then the configuration placed in it: what checking and
  // assembling the design each from the start give.
  const std::expected<qel_design::config::Assembly, Error>& assembly_of(const Rocket& rocket) {
    std::call_once(assembly_once, [&] {
      assembly = [&]() -> std::expected<qel_design::config::Assembly, Error> {
        // A rocket with no configuration records NoMotor as its assembly result, and that result
        // is kept like any other.
        if (!rocket.configuration_) return std::unexpected(Error::NoMotor{});
        // Reuses the cached lay-out, so laid_out() and assemble() see the same one.
        QEL_TRY(laid, laid_out_of(rocket.design_));
        QEL_TRY(findings, laid.check());
        // Only findings counted as errors stop assembly, and they travel in the error so the
        // caller can read them.
        if (qel_design::checks::has_errors(findings))
          return std::unexpected(Error::DesignChecks{std::move(findings)});
        QEL_TRY(assembled, std::move(laid).into_assembly(*rocket.configuration_));
        return assembled;
      }();
    });
    return *assembly;
  }

  const std::expected<qel_aero::model::AeroModel, Error>& model_of(
      const qel_design::config::Assembly& assembled) {
    // Only the first assembly passed in is used. Callers pass the assembly held by this same
    // record, so the model matches the design.
    std::call_once(model_once, [&] {
      model = [&]() -> std::expected<qel_aero::model::AeroModel, Error> {
        QEL_TRY(made, qel_aero::model::AeroModel::create(assembled.layout));
        return made;
      }();
    });
    return *model;
  }
};

template <class Use>
auto Rocket::with_prepared(Use&& use) const {
  // prepared_ is empty only on a rocket without a record. Such a rocket gets a local record that
  // lives for this call alone, so nothing is cached.
  if (prepared_) return use(*prepared_);
  Prepared once;
  return use(once);
}

// Copies taken earlier keep the old record, whose cached results still match their own, unchanged
// design.
void Rocket::design_changed() { prepared_ = std::make_shared<Prepared>(); }

Nose Nose::named(std::string new_name) const { return renamed(*this, std::move(new_name)); }
Tube Tube::named(std::string new_name) const { return renamed(*this, std::move(new_name)); }
Transition Transition::named(std::string new_name) const { return renamed(*this, std::move(new_name)); }
Fins Fins::named(std::string new_name) const { return renamed(*this, std::move(new_name)); }
MotorTube MotorTube::named(std::string new_name) const { return renamed(*this, std::move(new_name)); }
Mass Mass::named(std::string new_name) const { return renamed(*this, std::move(new_name)); }

std::expected<qel_design::material::Material, Error> material(std::string_view id) {
  const auto* row = qel_design::materials::find(id);
  if (row == nullptr) return std::unexpected(Error::UnknownMaterial{std::string(id)});
  return row->material();
}

// The diameter is checked before anything is built, so a bad value yields only the error.
std::expected<Rocket, Error> Rocket::create(std::string name, double diameter_m) {
  QEL_TRY_VOID(positive("rocket diameter, m", diameter_m));
  Rocket rocket;
  rocket.design_.name = std::move(name);
  rocket.design_.stages.push_back(tree::Stage{"sustainer", "", {}, {}, std::nullopt, std::nullopt});
  rocket.design_.reference_diameter = tree::ReferenceDiameter::Maximum{};
  // Nothing is started, there is no last tube and no motor tube, and the given diameter becomes
  // the default for the nose and first tube.
  rocket.build_ = Build{false, 0.0, std::nullopt, std::nullopt, diameter_m};
  // Gives the new rocket a record, so its queries cache.
  rocket.design_changed();
  return rocket;
}

std::expected<Rocket, Error> Rocket::from_design(qel_design::tree::Rocket design,
                                                 std::string configuration_id) {
  // The id must name a configuration in the design, or no rocket is made. build_ stays empty,
  // which shuts the builder.
  if (design.configuration(configuration_id) == nullptr) {
    return std::unexpected(Error::UnknownConfiguration{std::move(configuration_id)});
  }
  Rocket rocket;
  rocket.design_ = std::move(design);
  rocket.configuration_ = std::move(configuration_id);
  rocket.design_changed();
  return rocket;
}

std::expected<Build*, Error> Rocket::builder() {
  // Only rockets made by create carry build state.
  if (!build_) return std::unexpected(Order::FromDesign);
  return &*build_;
}

std::string Rocket::free_id(std::string_view word) const {
  // One walk marks the word and each "{word}-{n}" in use; the first free n is at most the number
  // of ids + 2, so no larger n need be kept.
  bool word_used = false;
  std::vector<std::uint64_t> suffixes;
  std::uint64_t ids = 0;
  // An explicit stack walks stages and nested children to any depth without recursion.
  std::vector<const std::vector<tree::Component>*> pending;
  for (const auto& stage : design_.stages) pending.push_back(&stage.components);
  while (!pending.empty()) {
    const auto* components = pending.back();
    pending.pop_back();
    for (const auto& component : *components) {
      // Every component at every depth counts, because ids are compared across the whole tree.
      ++ids;
      const std::string_view id = component.id;
      if (id == word) {
        word_used = true;
      } else if (const auto n = suffix_of(id, word)) {
        suffixes.push_back(*n);
      }
      pending.push_back(&component.children);
    }
  }
  if (!word_used) return std::string(word);
  // With k ids there are at most k suffixes, so some n in 2..k+2 is free and the loop stops inside
  // the vector. Example: ids "tube", "tube-2" and "tube-3" give k=3 and size 6; 2 and 3 are
  // marked, so n=4.
  std::vector<bool> used(ids + 3, false);
  for (const std::uint64_t n : suffixes) {
    // Suffixes past k+2 cannot be the first free one and are skipped.
    if (n < used.size()) used[n] = true;
  }
  std::uint64_t n = 2;
  while (used[n]) ++n;
  return std::string(word) + "-" + qel_text::number::integer(n);
}

std::expected<void, Error> Rocket::push_body(tree::Component component, double aft_radius_m, bool tube) {
  QEL_TRY(build, builder());
  if (design_.stages.empty()) return std::unexpected(Order::FromDesign);
  auto& components = design_.stages.front().components;
  // The current size is the index the new component will take, which attach later uses.
  if (tube) build->last_tube = components.size();
  components.push_back(std::move(component));
  // State changes only after every check has passed, so a refused call leaves the rocket
  // unchanged.
  design_changed();
  build->started = true;
  // The next tube or transition defaults its fore size to this radius.
  build->aft_radius_m = aft_radius_m;
  return {};
}

std::expected<std::string, Error> Rocket::attach(tree::Component component) {
  QEL_TRY(build, builder());
  // Refuses when no tube has been added, or when the recorded index no longer fits the first
  // stage.
  if (!build->last_tube || design_.stages.empty() ||
      *build->last_tube >= design_.stages.front().components.size()) {
    return std::unexpected(Order::NeedsBodyTube);
  }
  // The id is read before the component is moved away.
  std::string id = component.id;
  design_.stages.front().components[*build->last_tube].children.push_back(std::move(component));
  design_changed();
  return id;
}

std::expected<void, Error> Rocket::add_nose(const Nose& nose) {
  QEL_TRY(build, builder());
  // A nose can only be the first body part.
  if (build->started) return std::unexpected(Order::NoseFirst);
  const double diameter_m = nose.diameter_m.value_or(build->diameter_m);
  QEL_TRY_VOID(positive("nose diameter, m", diameter_m));
  QEL_TRY_VOID(positive("nose length, m", nose.length_m));
  if (nose.wall_m) {
    QEL_TRY_VOID(positive("nose wall, m", *nose.wall_m));
  }
  const double radius_m = diameter_m / 2.0;
  // Lets the shape check its own parameter against this length and radius, and passes on its
  // error.
  QEL_TRY_VOID(qel_design::shapes::Profile::nose(nose.shape, nose.length_m, radius_m));
  std::vector<tree::AutoDimension> automatic;
  if (nose.shoulder) {
    QEL_TRY_VOID(shoulder_wall(*nose.shoulder, "nose shoulder length, m", "nose shoulder wall, m"));
    // A shoulder radius of 0 asks for the radius to be filled in automatically. The
    // wall-within-radius check is then skipped because the radius is not yet known.
    if (nose.shoulder->radius_m == 0.0) {
      automatic.push_back(tree::AutoDimension::ShoulderRadius);
    } else {
      QEL_TRY_VOID(positive("nose shoulder radius, m", nose.shoulder->radius_m));
      QEL_TRY_VOID(wall_within("nose shoulder wall past its radius, m", *nose.shoulder));
    }
  }
  parts::NoseCone part{nose.shape,           nose.length_m, radius_m,
                       wall_of(nose.wall_m), std::nullopt,  nose.material};
  if (nose.shoulder) part.shoulder = design_shoulder(*nose.shoulder);
  auto component = make_component(free_id("nose"), nose.name, std::move(part));
  component.auto_dimensions = std::move(automatic);
  return push_body(std::move(component), radius_m, false);
}

std::expected<void, Error> Rocket::add_tube(const Tube& tube) {
  QEL_TRY(build, builder());
  // Example: after a transition closing to aft diameter 0.05, a tube with no diameter gets 0.05.
  // After one closing to 0, the default is 0, and the positive check refuses it.
  const double diameter_m =
      tube.diameter_m.value_or(build->started ? 2.0 * build->aft_radius_m : build->diameter_m);
  QEL_TRY_VOID(positive("tube diameter, m", diameter_m));
  QEL_TRY_VOID(positive("tube length, m", tube.length_m));
  QEL_TRY_VOID(positive("tube wall, m", tube.wall_m));
  const double radius_m = diameter_m / 2.0;
  auto component = make_component(free_id("tube"), tube.name,
                                  parts::BodyTube{tube.length_m, radius_m, tube.wall_m, tube.material});
  // Passing true makes this tube the target of later fins, motor tube and masses.
  return push_body(std::move(component), radius_m, true);
}

std::expected<void, Error> Rocket::add_transition(const Transition& transition) {
  QEL_TRY(build, builder());
  // A transition needs a body part ahead to take its fore radius from.
  if (!build->started) return std::unexpected(Order::TransitionNeedsBody);
  double fore_radius_m = build->aft_radius_m;
  if (transition.fore_diameter_m) {
    QEL_TRY_VOID(positive("transition fore diameter, m", *transition.fore_diameter_m));
    fore_radius_m = *transition.fore_diameter_m / 2.0;
  }
  QEL_TRY_VOID(positive("transition length, m", transition.length_m));
  if (transition.wall_m) {
    QEL_TRY_VOID(positive("transition wall, m", *transition.wall_m));
  }
  // 0 is allowed and closes the transition to a point.
  QEL_TRY_VOID(not_negative("transition aft diameter, m", transition.aft_diameter_m));
  const double aft_radius_m = transition.aft_diameter_m / 2.0;
  QEL_TRY_VOID(qel_design::shapes::Profile::transition(transition.shape, false, transition.length_m,
                                                       fore_radius_m, aft_radius_m));
  // Unlike a nose shoulder, a transition shoulder has no automatic radius, so a radius of 0 is
  // refused.
  for (const auto* shoulder : {&transition.fore_shoulder, &transition.aft_shoulder}) {
    if (!*shoulder) continue;
    QEL_TRY_VOID(positive("transition shoulder radius, m", (*shoulder)->radius_m));
    QEL_TRY_VOID(shoulder_wall(**shoulder, "transition shoulder length, m", "transition shoulder wall, m"));
    QEL_TRY_VOID(wall_within("transition shoulder wall past its radius, m", **shoulder));
  }
  parts::Transition part{transition.shape, false,        transition.length_m,
                         fore_radius_m,    aft_radius_m, wall_of(transition.wall_m),
                         std::nullopt,     std::nullopt, transition.material};
  if (transition.fore_shoulder) part.fore_shoulder = design_shoulder(*transition.fore_shoulder);
  if (transition.aft_shoulder) part.aft_shoulder = design_shoulder(*transition.aft_shoulder);
  auto component = make_component(free_id("transition"), transition.name, std::move(part));
  // The aft radius becomes the default for the next body part.
  return push_body(std::move(component), aft_radius_m, false);
}

std::expected<void, Error> Rocket::add_fins(const Fins& fins) {
  // The fins are validated before attach, so bad fins give their own error even on a rocket that
  // cannot take parts.
  QEL_TRY_VOID(fins.fins.validate());
  QEL_TRY_VOID(finite_position(fins.position));
  QEL_TRY(id, attach(make_component(free_id("fins"), fins.name, fins.fins, fins.position)));
  (void)id;
  return {};
}

std::expected<void, Error> Rocket::add_motor_tube(const MotorTube& motor_tube) {
  QEL_TRY(build, builder());
  // Only one motor tube per rocket; set_motor mounts the motor in it.
  if (build->motor_tube) return std::unexpected(Order::MotorTubeTaken);
  QEL_TRY_VOID(positive("motor tube wall, m", motor_tube.wall_m));
  QEL_TRY_VOID(positive("motor tube length, m", motor_tube.length_m));
  QEL_TRY_VOID(positive("motor tube bore, m", motor_tube.bore_m));
  QEL_TRY_VOID(finite_position(motor_tube.position));
  QEL_TRY_VOID(not_negative("motor overhang, m", motor_tube.overhang_m));
  // The outer radius is the wall plus half the bore. Example: bore 0.029 and wall 0.001 give
  // 0.0155.
  parts::InnerTube part{motor_tube.length_m,
                        motor_tube.wall_m + motor_tube.bore_m / 2.0,
                        motor_tube.wall_m,
                        0.0,
                        0.0,
                        motor_tube.material,
                        {}};
  auto component =
      make_component(free_id("motor-tube"), motor_tube.name, std::move(part), motor_tube.position);
  // The motor mount, with its overhang, is what marks this component as the place a motor goes.
  component.motor_mount = qel_design::config::MotorMount{motor_tube.overhang_m};
  QEL_TRY(id, attach(std::move(component)));
  // The id is stored only after attach succeeds, so a refused attach leaves no motor tube behind.
  build->motor_tube = std::move(id);
  return {};
}

std::expected<void, Error> Rocket::add_mass(const Mass& mass) {
  // Zero mass and zero packing are allowed; the packed diameter is halved to a radius below.
  QEL_TRY_VOID(not_negative("mass, kg", mass.mass_kg));
  QEL_TRY_VOID(not_negative("packed length, m", mass.packed_length_m));
  QEL_TRY_VOID(not_negative("packed diameter, m", mass.packed_diameter_m));
  QEL_TRY_VOID(finite_position(mass.position));
  parts::MassComponent part{mass.mass_kg,
                            parts::Packing{mass.packed_length_m, mass.packed_diameter_m / 2.0, 0.0, 0.0}};
  QEL_TRY(id, attach(make_component(free_id("mass"), mass.name, std::move(part), mass.position)));
  (void)id;
  return {};
}

// Devices are not part of the design, so adding one keeps the cached preparation.
void Rocket::add_parachute(qel_sim::recovery::Device device) { devices_.push_back(std::move(device)); }

std::expected<void, Error> Rocket::set_motor(const motor::Motor& motor) {
  QEL_TRY(build, builder());
  if (!build->motor_tube) return std::unexpected(Order::MotorNeedsTube);
  qel_design::config::MountedMotor mounted;
  mounted.mount = *build->motor_tube;
  mounted.designation = motor.designation();
  mounted.diameter_m = motor.diameter_m();
  mounted.length_m = motor.length_m();
  mounted.motor = motor.motor();
  // A delay is set only when the motor reports one.
  if (const auto delay_s = motor.delay_s())
    mounted.delay = qel_motor::delay::Delay(qel_motor::delay::Seconds{*delay_s});
  std::vector<qel_design::config::Configuration> configurations;
  configurations.push_back(qel_design::config::Configuration{motor.designation(), "", {std::move(mounted)}});
  // All earlier configurations are dropped. The one left is keyed by the motor's designation,
  // which also becomes the selected id.
  design_.configurations = std::move(configurations);
  configuration_ = motor.designation();
  design_changed();
  return {};
}

std::expected<qel_design::config::LaidOut, qel_design::error::DesignError> Rocket::laid_out() const {
  // The lambda returns by value, so each call gives its own copy of the cached result.
  return with_prepared([&](Prepared& p) { return p.laid_out_of(design_); });
}

std::expected<qel_design::config::Assembly, Error> Rocket::assemble() const {
  return with_prepared([&](Prepared& p) { return p.assembly_of(*this); });
}

std::expected<qel_design::mass::MassProperties, Error> Rocket::mass_properties(double time_s) const {
  // A bad time is refused before any lay-out or assembly work starts.
  QEL_TRY_VOID(not_negative("time, s", time_s));
  return with_prepared([&](Prepared& p) -> std::expected<qel_design::mass::MassProperties, Error> {
    const auto& assembly = p.assembly_of(*this);
    if (!assembly) return std::unexpected(assembly.error());
    return assembly->mass_properties(time_s);
  });
}

std::expected<qel_sim::metrics::Margin, Error> Rocket::margin(double time_s, double mach) const {
  QEL_TRY_VOID(not_negative("time, s", time_s));
  return with_prepared([&](Prepared& p) -> std::expected<qel_sim::metrics::Margin, Error> {
    const auto& assembly = p.assembly_of(*this);
    if (!assembly) return std::unexpected(assembly.error());
    const auto mass = assembly->mass_properties(time_s);
    const auto& model = p.model_of(*assembly);
    if (!model) return std::unexpected(model.error());
    // The model gives the weakest margin at this Mach number, from the negated z of the centre of
    // gravity at time_s.
    QEL_TRY(margin, qel_sim::metrics::weakest_margin(*model, mach, -mass.cg_m.z()));
    return margin;
  });
}

std::expected<std::optional<double>, Error> Rocket::static_margin_cal(double time_s, double mach) const {
  QEL_TRY(found, margin(time_s, mach));
  // Only the calibre figure is kept, which may be none.
  return found.margin_cal;
}

}  // namespace qel::rocket
