/*
 * Tests for the Rocket builder. Small helpers make standard parts from built-in materials and the
 * H54 catalog motor, and the tests add them through the add_* calls and set_motor, then inspect
 * the design tree held in the single sustainer stage. expect_refusals runs a list of calls that
 * must fail and checks the error text. It also checks that each refused rocket still equals a copy
 * taken before the call. Query tests compare mass properties and margins with a fresh assembly of
 * the same design, including from several threads. Parts must go on in order: nose first, then a
 * body tube before fins, masses or a motor tube, and a motor tube before a motor.
 */
#include "qel/rocket.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qel_aero/model.hpp"
#include "qel_design/checks.hpp"
#include "qel_design/materials.hpp"
#include "support/numbers.hpp"

namespace qel::rocket {
namespace {

namespace tree = qel_design::tree;
namespace fins_ns = qel_design::fins;

using support::inf;
using support::quiet_nan;

// Dereferences the lookup at once, so every caller passes a built-in id. The default serves parts
// whose material the tests don't inspect.
qel_design::material::Material bulk(const char* id = "fiberglass_g10") { return *material(id); }

// The diameter is left unset, so the nose takes the rocket's diameter. With the default 0.054 m
// rocket the base radius is 0.027, which the profile and diameter tests rely on.
Nose ogive_nose() {
  Nose nose;
  nose.shape = qel_design::shapes::Ogive{1.0};
  nose.length_m = 0.25;
  nose.wall_m = 0.002;
  nose.material = bulk();
  return nose;
}

// No diameter is set, so the tube follows the body part before it. The length defaults to 0.8 m,
// and callers override it where the tests need distinct tubes.
Tube tube(double length_m = 0.8) {
  Tube t;
  t.length_m = length_m;
  t.wall_m = 0.0015;
  t.material = bulk("blue_tube");
  return t;
}

// An aft diameter of 0 closes the body to a point. EdgeValuesAccepted shows this is accepted, and
// NumberChecks shows it makes any following tube inherit diameter 0 and be refused.
Transition boattail(double aft_diameter_m) {
  Transition t;
  t.length_m = 0.06;
  t.aft_diameter_m = aft_diameter_m;
  t.wall_m = 0.0015;
  t.material = bulk();
  return t;
}

// The fins sit at Bottom{0.0}, which AttachedPartsGoOnTheLastTube reads back unchanged from the
// tree.
Fins four_fins() {
  Fins f;
  f.fins.count = 4;
  f.fins.planform = fins_ns::Trapezoidal{0.12, 0.05, 0.07, 0.06};
  f.fins.thickness_m = 0.003;
  f.fins.material = bulk();
  f.position = tree::Position::Bottom{0.0};
  return f;
}

// The default 0.029 m bore matches the H54's 0.029 m diameter from MotorConfiguration. A 0.024 m
// bore makes assembly fail with MotorWiderThanMount.
MotorTube motor_tube(double bore_m = 0.029) {
  MotorTube m;
  m.length_m = 0.25;
  m.bore_m = bore_m;
  m.wall_m = 0.001;
  m.overhang_m = 0.005;
  m.material = bulk("kraft_phenolic");
  m.position = tree::Position::Bottom{0.0};
  return m;
}

// Position defaults to Top{0.0}. A mass goes on the last body tube, not on the rocket as a whole.
Mass mass(double mass_kg, tree::Position position = tree::Position::Top{0.0}) {
  Mass m;
  m.mass_kg = mass_kg;
  m.position = position;
  return m;
}

// After set_motor with this motor, the tests find a configuration and designation of 168H54-10A.
motor::Motor h54() { return *motor::Motor::from_catalog("H54"); }

// ASSERT_TRUE inside a void helper returns only from this helper, so a failed step is reported
// with its error text while the calling test keeps running.
void ok(const std::expected<void, Error>& done) { ASSERT_TRUE(done) << done.error().to_string(); }

// The default 0.054 m diameter gives the 0.027 m radii that the diameter tests expect.
Rocket new_rocket(double diameter_m = 0.054) {
  auto rocket = Rocket::create("Test", diameter_m);
  EXPECT_TRUE(rocket);
  return *rocket;
}

// Nose, tube, four fins and a motor tube with the H54 in it.
Rocket flyable() {
  // Each step meets the order rule of the steps before it: fins and the motor tube need the tube,
  // and the motor needs the motor tube.
  Rocket rocket = new_rocket();
  ok(rocket.add_nose(ogive_nose()));
  ok(rocket.add_tube(tube()));
  ok(rocket.add_fins(four_fins()));
  ok(rocket.add_motor_tube(motor_tube()));
  ok(rocket.set_motor(h54()));
  return rocket;
}

// Create makes exactly one stage, so the first stage's top-level components are the whole body.
// Attached parts appear as their children.
const std::vector<tree::Component>& body(const Rocket& rocket) {
  return rocket.design().stages.front().components;
}

TEST(Rocket, CreateMakesAnEmptySustainer) {
  const Rocket rocket = new_rocket(0.054);
  EXPECT_EQ(rocket.design().name, "Test");
  ASSERT_EQ(rocket.design().stages.size(), 1u);
  EXPECT_EQ(rocket.design().stages[0].id, "sustainer");
  EXPECT_EQ(rocket.design().stages[0].name, "");
  EXPECT_TRUE(body(rocket).empty());
  EXPECT_TRUE(
      std::holds_alternative<tree::ReferenceDiameter::Maximum>(rocket.design().reference_diameter.value));
  EXPECT_TRUE(rocket.design().configurations.empty());
  // A new rocket's build record has no last tube and no motor tube yet, and its last field carries
  // the diameter passed to create.
  EXPECT_EQ(rocket.build(), (Build{false, 0.0, std::nullopt, std::nullopt, 0.054}));
  EXPECT_TRUE(rocket.devices().empty());
  EXPECT_EQ(rocket.configuration(), std::nullopt);

  // Zero, negative, infinite and NaN diameters are all refused. The message prints the value as
  // given, with inf and NaN spelled out.
  const std::pair<double, std::string> refusals[] = {
      {0.0, "rocket diameter, m is 0, outside its domain"},
      {-0.1, "rocket diameter, m is -0.1, outside its domain"},
      {inf, "rocket diameter, m is inf, outside its domain"},
      {quiet_nan, "rocket diameter, m is NaN, outside its domain"},
  };
  for (const auto& [diameter_m, text] : refusals)
    EXPECT_EQ(Rocket::create("R", diameter_m).error().to_string(), text);
}

TEST(Rocket, MaterialLookup) {
  const auto found = material("carbon_fiber");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, qel_design::materials::find("carbon_fiber")->material());
  // The lookup is case-sensitive: the capitalised id is unknown even though the lower-case one
  // exists.
  EXPECT_EQ(material("Carbon_Fiber").error().to_string(),
            "no built-in material `Carbon_Fiber` (`qel_design::materials` lists them)");
}

// The first part of a kind takes the bare word and later ones get -2, -3. Both masses go on the
// third tube, since it is the last tube when they are added. The transition that follows neither
// renames nor moves them. last_tube 2 is the index of tube-3 among the body components.
TEST(Rocket, DefaultIdsAreUniqueAndNamesAreTheCallers) {
  Rocket rocket = new_rocket();
  ok(rocket.add_tube(tube()));
  ok(rocket.add_tube(tube().named("Payload bay")));
  ok(rocket.add_tube(tube()));
  ok(rocket.add_mass(mass(0.1)));
  ok(rocket.add_mass(mass(0.2)));
  ok(rocket.add_transition(boattail(0.04)));
  const auto& components = body(rocket);
  ASSERT_EQ(components.size(), 4u);
  EXPECT_EQ(components[0].id, "tube");
  EXPECT_EQ(components[1].id, "tube-2");
  EXPECT_EQ(components[1].name, "Payload bay");
  EXPECT_EQ(components[2].id, "tube-3");
  EXPECT_EQ(components[2].name, tube().name);
  EXPECT_EQ(components[3].id, "transition");
  ASSERT_EQ(components[2].children.size(), 2u);
  EXPECT_EQ(components[2].children[0].id, "mass");
  EXPECT_EQ(components[2].children[1].id, "mass-2");
  // The transition after tube-3 does not change last_tube. Only tubes move it.
  EXPECT_EQ(rocket.build()->last_tube, 2u);
}

// Counters are kept per kind over the whole rocket, not per tube: the mass on the second tube is
// mass-2 although that tube holds no other mass.
TEST(Rocket, IdsAreUniqueAcrossTubes) {
  Rocket rocket = new_rocket();
  ok(rocket.add_tube(tube()));
  ok(rocket.add_mass(mass(0.1)));
  ok(rocket.add_tube(tube()));
  ok(rocket.add_mass(mass(0.1)));
  ok(rocket.add_motor_tube(motor_tube()));
  EXPECT_EQ(body(rocket)[0].children.at(0).id, "mass");
  EXPECT_EQ(body(rocket)[1].children.at(0).id, "mass-2");
  EXPECT_EQ(body(rocket)[1].children.at(1).id, "motor-tube");
  // The build record keeps the motor tube's id, which set_motor later uses as the mount.
  EXPECT_EQ(rocket.build()->motor_tube, "motor-tube");

  // Past nine of a kind the suffixes take two digits, each word counting on its own.
  Rocket many = new_rocket();
  // Each tube gets one mass, so ids are checked in body order and child order. Tubes and masses
  // both reach tube-12 and mass-12.
  for (int i = 0; i < 12; ++i) {
    ok(many.add_tube(tube()));
    ok(many.add_mass(mass(0.1)));
  }
  std::vector<std::string> tubes;
  std::vector<std::string> masses;
  std::vector<std::string> expected_tubes;
  std::vector<std::string> expected_masses;
  for (const auto& c : body(many)) {
    tubes.push_back(c.id);
    for (const auto& child : c.children) masses.push_back(child.id);
  }
  for (int i = 1; i <= 12; ++i) {
    expected_tubes.push_back(i == 1 ? "tube" : "tube-" + std::to_string(i));
    expected_masses.push_back(i == 1 ? "mass" : "mass-" + std::to_string(i));
  }
  EXPECT_EQ(tubes, expected_tubes);
  EXPECT_EQ(masses, expected_masses);
}

// Every refusal leaves the rocket equal to its copy taken before the call.
struct Refusal {
  std::string label;
  // A factory rather than a shared rocket, so each case starts from its own fresh state.
  std::function<Rocket()> before;
  std::function<std::expected<void, Error>(Rocket&)> call;
  std::string text;
};

// An accepted call triggers ASSERT_FALSE, which returns from this helper and skips the remaining
// cases.
void expect_refusals(const std::vector<Refusal>& refusals) {
  for (const auto& r : refusals) {
    Rocket rocket = r.before();
    // The copy is taken before the call, so equality afterwards shows the refused call left every
    // field as it was.
    const Rocket copy = rocket;
    const auto result = r.call(rocket);
    ASSERT_FALSE(result) << r.label;
    EXPECT_EQ(result.error().to_string(), r.text) << r.label;
    EXPECT_TRUE(rocket == copy) << r.label << ": the refused call changed the rocket";
  }
}

// The builders chain: with_motor_tube extends with_tube, which extends with_nose, so each is a
// valid starting point for the next refusal.
Rocket with_nose() {
  Rocket rocket = new_rocket();
  ok(rocket.add_nose(ogive_nose()));
  return rocket;
}
Rocket with_tube() {
  Rocket rocket = with_nose();
  ok(rocket.add_tube(tube()));
  return rocket;
}
Rocket with_motor_tube() {
  Rocket rocket = with_tube();
  ok(rocket.add_motor_tube(motor_tube()));
  return rocket;
}

TEST(Rocket, PartsGoOnInOrder) {
  const std::string nose_first = "the nose goes first, before any other body part";
  const std::string needs_tube = "fins, a motor tube and masses go on a body tube: add one first";
  expect_refusals({
      {"second nose", with_nose, [](Rocket& r) { return r.add_nose(ogive_nose()); }, nose_first},
      {"nose after a tube",
       [] {
         // A tube without a nose is a valid rocket, yet a nose added after it is still refused
         // with the nose-first message.
         Rocket r = new_rocket();
         ok(r.add_tube(tube()));
         return r;
       },
       [](Rocket& r) { return r.add_nose(ogive_nose()); }, nose_first},
      {"transition first", [] { return new_rocket(); },
       [](Rocket& r) { return r.add_transition(boattail(0.04)); },
       "a transition needs a body part before it"},
      {"fins on a nose", with_nose, [](Rocket& r) { return r.add_fins(four_fins()); }, needs_tube},
      {"motor tube on a nose", with_nose, [](Rocket& r) { return r.add_motor_tube(motor_tube()); },
       needs_tube},
      {"mass on nothing", [] { return new_rocket(); }, [](Rocket& r) { return r.add_mass(mass(0.1)); },
       needs_tube},
      {"motor before its tube", with_tube, [](Rocket& r) { return r.set_motor(h54()); },
       "a motor needs a motor tube to go in"},
      {"second motor tube", with_motor_tube, [](Rocket& r) { return r.add_motor_tube(motor_tube()); },
       "the rocket has a motor tube already"},
  });
}

// The transition after the tube is not a tube, so the fins attach to the tube at index 1. The
// transition at index 2 gets no children.
TEST(Rocket, AttachedPartsGoOnTheLastTube) {
  Rocket rocket = with_tube();
  ok(rocket.add_transition(boattail(0.04)));
  ok(rocket.add_fins(four_fins()));
  ASSERT_EQ(body(rocket).size(), 3u);
  ASSERT_EQ(body(rocket)[1].children.size(), 1u);
  EXPECT_EQ(body(rocket)[1].children[0].id, "fins");
  EXPECT_EQ(body(rocket)[1].children[0].position, tree::Position(tree::Position::Bottom{0.0}));
  EXPECT_TRUE(body(rocket)[2].children.empty());
}

// Traced radii: the nose takes the rocket's 0.027. The tube and the transition's fore end follow
// at 0.027. The 0.05 m aft diameter gives 0.025 for the next tube. The explicit 0.1 m diameter
// overrides inheritance, giving 0.05, and the build's aft radius tracks that last body part.
TEST(Rocket, BodyDiametersFollowThePartBefore) {
  Rocket rocket = new_rocket(0.054);
  ok(rocket.add_nose(ogive_nose()));
  ok(rocket.add_tube(tube()));
  ok(rocket.add_transition(boattail(0.05)));
  ok(rocket.add_tube(tube(0.3)));
  Tube wide = tube(0.2);
  wide.diameter_m = 0.1;
  ok(rocket.add_tube(wide));
  const auto& components = body(rocket);
  EXPECT_EQ(components[0].part.as<qel_design::parts::NoseCone>()->base_radius_m, 0.027);
  EXPECT_EQ(components[1].part.as<qel_design::parts::BodyTube>()->outer_radius_m, 0.027);
  EXPECT_EQ(components[2].part.as<qel_design::parts::Transition>()->fore_radius_m, 0.027);
  EXPECT_EQ(components[3].part.as<qel_design::parts::BodyTube>()->outer_radius_m, 0.025);
  EXPECT_EQ(components[4].part.as<qel_design::parts::BodyTube>()->outer_radius_m, 0.05);
  EXPECT_EQ(rocket.build()->aft_radius_m, 0.05);

  // A rocket may start with a tube, which then takes the rocket's diameter.
  Rocket tube_first = new_rocket(0.1);
  // With nothing before it, the first tube takes the rocket's diameter: 0.1 m gives radius 0.05.
  ok(tube_first.add_tube(tube()));
  EXPECT_EQ(body(tube_first)[0].part.as<qel_design::parts::BodyTube>()->outer_radius_m, 0.05);
}

TEST(Rocket, BuiltParts) {
  Rocket rocket = new_rocket(0.054);
  Nose nose = ogive_nose();
  // The shoulder radius is 0.0 and the last flag is true. The built cone keeps these values as
  // given and lists ShoulderRadius among its auto dimensions.
  nose.shoulder = Shoulder{0.05, 0.0, 0.002, true};
  ok(rocket.add_nose(nose));
  ok(rocket.add_tube(tube()));
  ok(rocket.add_motor_tube(motor_tube()));
  ok(rocket.add_mass(mass(0.3, tree::Position::Middle{0.01})));
  Mass packed = mass(0.2);
  // The packed diameter is halved in the packing: 0.04 m gives 0.02, next to the 0.1 m length.
  packed.packed_length_m = 0.1;
  packed.packed_diameter_m = 0.04;
  ok(rocket.add_mass(packed));
  // With no wall set, the closing transition is built solid (Filled). Aft diameter 0 makes its aft
  // radius 0.
  Transition closing = boattail(0.0);
  closing.wall_m = std::nullopt;
  closing.fore_shoulder = Shoulder{0.03, 0.0255, 0.002, false};
  ok(rocket.add_transition(closing));

  const auto& components = body(rocket);
  const auto& cone = *components[0].part.as<qel_design::parts::NoseCone>();
  EXPECT_EQ(cone.wall, qel_design::solids::Wall(qel_design::solids::Shell{0.002}));
  EXPECT_EQ(cone.shoulder, (qel_design::parts::Shoulder{0.05, 0.0, 0.002, true}));
  EXPECT_EQ(components[0].auto_dimensions, std::vector{tree::AutoDimension::ShoulderRadius});
  // No name was given, so the part's default name is used.
  EXPECT_EQ(components[0].name, "Nose cone");

  const auto& mount = components[1].children[0];
  EXPECT_EQ(mount.id, "motor-tube");
  // The motor tube's overhang moves into the component's motor mount record.
  EXPECT_EQ(mount.motor_mount, qel_design::config::MotorMount{0.005});
  const auto& inner = *mount.part.as<qel_design::parts::InnerTube>();
  // The outer radius adds one wall to half the bore: 0.001 + 0.0145 = 0.0155.
  EXPECT_EQ(inner.outer_radius_m, 0.001 + 0.029 / 2.0);
  EXPECT_EQ(inner.thickness_m, 0.001);

  const auto& point = *components[1].children[1].part.as<qel_design::parts::MassComponent>();
  // A mass with no packed size is built with all-zero packing.
  EXPECT_EQ(point, (qel_design::parts::MassComponent{0.3, {0.0, 0.0, 0.0, 0.0}}));
  EXPECT_EQ(components[1].children[1].position, tree::Position(tree::Position::Middle{0.01}));
  const auto& cylinder = *components[1].children[2].part.as<qel_design::parts::MassComponent>();
  EXPECT_EQ(cylinder.packing, (qel_design::parts::Packing{0.1, 0.02, 0.0, 0.0}));

  const auto& end = *components[2].part.as<qel_design::parts::Transition>();
  EXPECT_EQ(end.aft_radius_m, 0.0);
  EXPECT_EQ(end.wall, qel_design::solids::Wall(qel_design::solids::Filled{}));
  EXPECT_EQ(end.fore_shoulder, (qel_design::parts::Shoulder{0.03, 0.0255, 0.002, false}));
  EXPECT_EQ(end.aft_shoulder, std::nullopt);
}

TEST(Rocket, NumberChecks) {
  // Each wrapper starts from a valid helper part and applies one change, so a case differs from an
  // accepted call in a single field.
  const auto nose_with = [](std::function<void(Nose&)> change) {
    return [change](Rocket& r) {
      Nose n = ogive_nose();
      change(n);
      return r.add_nose(n);
    };
  };
  const auto tube_with = [](std::function<void(Tube&)> change) {
    return [change](Rocket& r) {
      Tube t = tube();
      change(t);
      return r.add_tube(t);
    };
  };
  const auto transition_with = [](std::function<void(Transition&)> change) {
    return [change](Rocket& r) {
      Transition t = boattail(0.04);
      change(t);
      return r.add_transition(t);
    };
  };
  const auto fins_with = [](std::function<void(Fins&)> change) {
    return [change](Rocket& r) {
      Fins f = four_fins();
      change(f);
      return r.add_fins(f);
    };
  };
  const auto motor_tube_with = [](std::function<void(MotorTube&)> change) {
    return [change](Rocket& r) {
      MotorTube m = motor_tube();
      change(m);
      return r.add_motor_tube(m);
    };
  };
  const auto mass_with = [](std::function<void(Mass&)> change) {
    return [change](Rocket& r) {
      Mass m = mass(0.1);
      change(m);
      return r.add_mass(m);
    };
  };
  const auto fresh = [] { return new_rocket(); };
  // The last flag is false here, so the stated radius is used as given.
  const auto shoulder = [](double length_m, double radius_m, double wall_m) {
    return Shoulder{length_m, radius_m, wall_m, false};
  };
  // Every case expects its message to name the field and the offending value. Cases on attached
  // parts start from a rocket with a tube, so only the number can fail.
  expect_refusals({
      {"nose diameter", fresh, nose_with([](Nose& n) { n.diameter_m = -0.05; }),
       "nose diameter, m is -0.05, outside its domain"},
      {"nose length", fresh, nose_with([](Nose& n) { n.length_m = 0; }),
       "nose length, m is 0, outside its domain"},
      {"nose wall", fresh, nose_with([](Nose& n) { n.wall_m = quiet_nan; }),
       "nose wall, m is NaN, outside its domain"},
      {"nose profile", fresh,
       nose_with([](Nose& n) { n.shape = qel_design::shapes::PowerSeries{quiet_nan}; }),
       qel_design::shapes::Profile::nose(qel_design::shapes::PowerSeries{quiet_nan}, 0.25, 0.027)
           .error()
           .to_string()},
      {"nose shoulder length", fresh, nose_with([&](Nose& n) { n.shoulder = shoulder(0, 0.025, 0.002); }),
       "nose shoulder length, m is 0, outside its domain"},
      {"nose shoulder wall", fresh, nose_with([&](Nose& n) { n.shoulder = shoulder(0.05, 0.025, -0.002); }),
       "nose shoulder wall, m is -0.002, outside its domain"},
      {"nose shoulder radius", fresh, nose_with([&](Nose& n) { n.shoulder = shoulder(0.05, -0.025, 0.002); }),
       "nose shoulder radius, m is -0.025, outside its domain"},
      {"nose shoulder wall past radius", fresh,
       nose_with([&](Nose& n) { n.shoulder = shoulder(0.05, 0.025, 0.0250001); }),
       "nose shoulder wall past its radius, m is 0.0250001, outside its domain"},
      {"tube diameter", with_nose, tube_with([](Tube& t) { t.diameter_m = 0; }),
       "tube diameter, m is 0, outside its domain"},
      {"tube after a point",
       [] {
         // The transition closes to a point, so an unsized tube inherits diameter 0. This is
         // refused with the same message as an explicit zero.
         Rocket r = with_tube();
         ok(r.add_transition(boattail(0.0)));
         return r;
       },
       tube_with([](Tube&) {}), "tube diameter, m is 0, outside its domain"},
      {"tube length", with_nose, tube_with([](Tube& t) { t.length_m = inf; }),
       "tube length, m is inf, outside its domain"},
      {"tube wall", with_nose, tube_with([](Tube& t) { t.wall_m = 0; }),
       "tube wall, m is 0, outside its domain"},
      {"transition fore diameter", with_tube, transition_with([](Transition& t) { t.fore_diameter_m = 0; }),
       "transition fore diameter, m is 0, outside its domain"},
      {"transition length", with_tube, transition_with([](Transition& t) { t.length_m = -1; }),
       "transition length, m is -1, outside its domain"},
      {"transition wall", with_tube, transition_with([](Transition& t) { t.wall_m = 0; }),
       "transition wall, m is 0, outside its domain"},
      {"transition aft diameter", with_tube, transition_with([](Transition& t) { t.aft_diameter_m = -0.01; }),
       "transition aft diameter, m is -0.01, outside its domain"},
      {"transition shoulder radius", with_tube,
       transition_with([&](Transition& t) { t.aft_shoulder = shoulder(0.03, 0, 0.002); }),
       "transition shoulder radius, m is 0, outside its domain"},
      {"transition shoulder length", with_tube,
       transition_with([&](Transition& t) { t.fore_shoulder = shoulder(quiet_nan, 0.025, 0.002); }),
       "transition shoulder length, m is NaN, outside its domain"},
      {"transition shoulder wall", with_tube,
       transition_with([&](Transition& t) { t.fore_shoulder = shoulder(0.03, 0.025, 0); }),
       "transition shoulder wall, m is 0, outside its domain"},
      {"fore shoulder before aft", with_tube, transition_with([&](Transition& t) {
         // Both shoulders are bad here, but only the fore shoulder's wall (0.03 past its 0.025
         // radius) is reported. The fore shoulder is checked before the aft one.
         t.fore_shoulder = shoulder(0.03, 0.025, 0.03);
         t.aft_shoulder = shoulder(0.03, 0, 0.002);
       }),
       "transition shoulder wall past its radius, m is 0.03, outside its domain"},
      {"fin set", with_tube, fins_with([](Fins& f) { f.fins.thickness_m = -0.003; }),
       [] {
         // The expected text comes from the fin set's own validate, so the message is whatever
         // that check reports.
         Fins f = four_fins();
         f.fins.thickness_m = -0.003;
         return f.fins.validate().error().to_string();
       }()},
      {"fin position", with_tube, fins_with([](Fins& f) { f.position = tree::Position::After{quiet_nan}; }),
       "position, m is NaN, outside its domain"},
      {"motor tube wall", with_tube, motor_tube_with([](MotorTube& m) { m.wall_m = 0; }),
       "motor tube wall, m is 0, outside its domain"},
      {"motor tube length", with_tube, motor_tube_with([](MotorTube& m) { m.length_m = -0.2; }),
       "motor tube length, m is -0.2, outside its domain"},
      {"motor tube bore", with_tube, motor_tube_with([](MotorTube& m) { m.bore_m = inf; }),
       "motor tube bore, m is inf, outside its domain"},
      {"motor tube position", with_tube,
       motor_tube_with([](MotorTube& m) { m.position = tree::Position::Top{-inf}; }),
       "position, m is -inf, outside its domain"},
      {"motor overhang", with_tube, motor_tube_with([](MotorTube& m) { m.overhang_m = -0.001; }),
       "motor overhang, m is -0.001, outside its domain"},
      {"mass", with_tube, mass_with([](Mass& m) { m.mass_kg = -1; }), "mass, kg is -1, outside its domain"},
      {"packed length", with_tube, mass_with([](Mass& m) { m.packed_length_m = quiet_nan; }),
       "packed length, m is NaN, outside its domain"},
      {"packed diameter", with_tube, mass_with([](Mass& m) { m.packed_diameter_m = -0.01; }),
       "packed diameter, m is -0.01, outside its domain"},
      {"mass position", with_tube, mass_with([](Mass& m) { m.position = tree::Position::Absolute{inf}; }),
       "position, m is inf, outside its domain"},
      // The numbers come before the order for attached parts.
      {"mass number before order", with_nose, mass_with([](Mass& m) { m.mass_kg = -1; }),
       "mass, kg is -1, outside its domain"},
  });
}

// These are the boundary values that pass. A shoulder wall equal to its radius is accepted, unlike
// 0.0250001. Zero and negative-zero masses, a zero overhang and a zero aft diameter are also
// accepted.
TEST(Rocket, EdgeValuesAccepted) {
  Rocket rocket = new_rocket(0.054);
  Nose nose = ogive_nose();
  nose.shoulder = Shoulder{0.05, 0.025, 0.025, false};  // a solid shoulder
  ok(rocket.add_nose(nose));
  ok(rocket.add_tube(tube()));
  ok(rocket.add_mass(mass(0.0)));
  ok(rocket.add_mass(mass(-0.0)));
  MotorTube flush = motor_tube();
  flush.overhang_m = 0;
  ok(rocket.add_motor_tube(flush));
  ok(rocket.add_transition(boattail(0.0)));
  EXPECT_EQ(body(rocket).back().part.as<qel_design::parts::Transition>()->aft_radius_m, 0.0);
}

TEST(Rocket, MotorConfiguration) {
  Rocket rocket = with_motor_tube();
  // with_delay_s returns an expected and is dereferenced. The delay then shows up in the
  // designation suffix.
  const auto delayed = *h54().with_delay_s(10);
  ok(rocket.set_motor(delayed));
  ASSERT_EQ(rocket.design().configurations.size(), 1u);
  const auto& configuration = rocket.design().configurations[0];
  EXPECT_EQ(configuration.id, "168H54-10A");
  EXPECT_EQ(configuration.name, "");
  ASSERT_EQ(configuration.motors.size(), 1u);
  const auto& mounted = configuration.motors[0];
  EXPECT_EQ(mounted.mount, "motor-tube");
  EXPECT_EQ(mounted.designation, "168H54-10A");
  EXPECT_EQ(mounted.diameter_m, 0.029);
  EXPECT_EQ(mounted.length_m, 0.187);
  EXPECT_EQ(*mounted.motor, *delayed.motor());
  EXPECT_EQ(mounted.delay, qel_motor::delay::Delay(qel_motor::delay::Seconds{10}));
  EXPECT_TRUE(mounted.ignition.is_launch());
  EXPECT_TRUE(mounted.failed_tubes.empty());
  // The configuration id equals the motor's designation, and configuration() reports it.
  EXPECT_EQ(rocket.configuration(), "168H54-10A");

  const auto other = *motor::Motor::from_catalog("I175WS");
  // A second set_motor replaces the single configuration instead of adding one. The new motor's id
  // has no delay suffix and its delay is empty.
  ok(rocket.set_motor(other));
  ASSERT_EQ(rocket.design().configurations.size(), 1u);
  EXPECT_EQ(rocket.design().configurations[0].id, "I175WS");
  EXPECT_EQ(rocket.design().configurations[0].motors.at(0).delay, std::nullopt);
  EXPECT_EQ(rocket.configuration(), "I175WS");
}

// Every query is refused with the same no-motor text until set_motor has run.
TEST(Rocket, QueriesNeedAMotorAndATime) {
  const Rocket rocket = with_motor_tube();
  const std::string no_motor = "the rocket has no motor; give it one with `Rocket::set_motor`";
  EXPECT_EQ(rocket.assemble().error().to_string(), no_motor);
  EXPECT_EQ(rocket.mass_properties(0).error().to_string(), no_motor);
  EXPECT_EQ(rocket.margin(0, 0.3).error().to_string(), no_motor);
  EXPECT_EQ(rocket.static_margin_cal(0, 0.3).error().to_string(), no_motor);

  const Rocket flying = flyable();
  // Negative, infinite and NaN times are all Domain errors. margin reports exactly the error
  // mass_properties gives for the same time.
  for (double time_s : {-1.0, -inf, inf, quiet_nan}) {
    const auto refused = flying.mass_properties(time_s);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is<Error::Domain>()) << time_s;
    EXPECT_EQ(flying.margin(time_s, 0.3).error().to_string(), refused.error().to_string());
  }
  EXPECT_EQ(flying.mass_properties(-1).error().to_string(), "time, s is -1, outside its domain");
  // The time is checked before the motor.
  EXPECT_EQ(rocket.mass_properties(-1).error().to_string(), "time, s is -1, outside its domain");
  // Negative zero counts as time zero and is accepted, like -0.0 for masses.
  EXPECT_TRUE(flying.mass_properties(-0.0));
}

// By 100 s the motor has burned out. The mass lost equals the motor's initial propellant mass to a
// relative 1e-12.
TEST(Rocket, PropellantBurned) {
  const Rocket rocket = flyable();
  const auto full = rocket.mass_properties(0);
  const auto empty = rocket.mass_properties(100);
  ASSERT_TRUE(full && empty);
  const double propellant_kg = h54().motor()->initial_propellant_mass_kg();
  EXPECT_NEAR(full->mass_kg - empty->mass_kg, propellant_kg, 1e-12 * propellant_kg);
  const auto assembly = rocket.assemble();
  ASSERT_TRUE(assembly);
  EXPECT_EQ(assembly->configuration, "168H54-10A");
  // The assembly's mass at time 0 matches the rocket's own query exactly, not just closely.
  EXPECT_EQ(assembly->mass_properties(0).mass_kg, full->mass_kg);
}

TEST(Rocket, StaticMarginRisesWithMassForward) {
  const Rocket rocket = flyable();
  // margin_cal is an optional inside an expected, so both layers are checked before reading the
  // value.
  const auto margin = rocket.static_margin_cal(0, 0.3);
  ASSERT_TRUE(margin) << margin.error().to_string();
  ASSERT_TRUE(margin->has_value());
  EXPECT_GT(**margin, 0.0);
  const auto picture = rocket.margin(0, 0.3);
  ASSERT_TRUE(picture);
  // The full margin record carries the same value as static_margin_cal, along with the mach it was
  // asked for.
  EXPECT_EQ(picture->margin_cal, *margin);
  EXPECT_EQ(picture->mach, 0.3);

  Rocket nose_heavy = rocket;
  // The copy's only tube is its last, so the 0.2 kg mass sits at that tube's top. The test expects
  // the margin to rise.
  ok(nose_heavy.add_mass(mass(0.2, tree::Position::Top{0.0})));
  const auto heavier = nose_heavy.static_margin_cal(0, 0.3);
  ASSERT_TRUE(heavier && heavier->has_value());
  EXPECT_GT(**heavier, **margin);
}

// An unchanged rocket's queries share one assembly and one aerodynamic model, made by whichever
// query asks first: they answer as assembling afresh does, from several threads at once, and a
// copy changed afterwards answers for its own design while the original keeps its answers.
TEST(Rocket, QueriesOfAnUnchangedRocketAgreeWithAFreshAssembly) {
  const Rocket rocket = flyable();
  // The reference answers come from assembling the design directly, outside the Rocket's shared
  // state.
  const auto fresh = rocket.design().assemble(*rocket.configuration()).value();
  const auto model = qel_aero::model::AeroModel::create(fresh.layout).value();
  const double times[] = {0.0, 0.7, 100.0};
  const double machs[] = {0.3, 2.0};
  struct Answers {
    std::vector<qel_design::mass::MassProperties> masses;
    std::vector<qel_sim::metrics::Margin> margins;
  };
  auto ask = [&](const Rocket& r) {
    Answers a;
    for (const double t : times) {
      a.masses.push_back(r.mass_properties(t).value());
      for (const double mach : machs) a.margins.push_back(r.margin(t, mach).value());
    }
    return a;
  };
  Answers expected;
  for (const double t : times) {
    const auto m = fresh.mass_properties(t);
    expected.masses.push_back(m);
    for (const double mach : machs) {
      // The reference margin passes the negated z of the centre of gravity to weakest_margin, so
      // the rocket's margin must match that convention exactly.
      expected.margins.push_back(qel_sim::metrics::weakest_margin(model, mach, -m.cg_m.z()).value());
    }
  }
  // The vector is sized before any thread starts, so each thread's reference to its own element
  // stays valid. No two threads write the same slot.
  std::vector<Answers> answers(4);
  std::vector<std::thread> threads;
  // All four threads query the same const rocket at once, so whichever asks first builds the
  // shared assembly and model.
  for (Answers& a : answers) threads.emplace_back([&] { a = ask(rocket); });
  for (std::thread& t : threads) t.join();
  for (const Answers& a : answers) {
    EXPECT_EQ(a.masses, expected.masses);
    EXPECT_EQ(a.margins, expected.margins);
  }
  EXPECT_EQ(rocket.assemble()->mass_properties(0.7), fresh.mass_properties(0.7));
  // The laid-out structure matches a fresh lay_out of the same design.
  EXPECT_EQ(rocket.laid_out()->layout.structural, rocket.design().lay_out()->layout.structural);

  // A changed copy answers as a rocket made afresh from its design, part and motor alike.
  const auto text_of = [](const std::expected<qel_design::mass::MassProperties, Error>& m) {
    // Successes and errors both become text, so the changed and remade rockets compare alike
    // whether the query fails or not.
    return m ? std::to_string(m->mass_kg) + " kg at " + std::to_string(m->cg_m.z()) : m.error().to_string();
  };
  Rocket changed = rocket;
  ok(changed.add_mass(mass(0.3)));
  // The copy's answer reflects the added 0.3 kg immediately rather than reusing the original's
  // cached assembly.
  EXPECT_EQ(changed.mass_properties(0)->mass_kg, fresh.mass_properties(0).mass_kg + 0.3);
  ok(changed.set_motor(*motor::Motor::from_catalog("I175WS")));
  // Rebuilding from the changed design with the new motor's configuration gives the reference for
  // the copy's answers.
  const Rocket remade = Rocket::from_design(changed.design(), "I175WS").value();
  EXPECT_EQ(text_of(changed.mass_properties(0)), text_of(remade.mass_properties(0)));
  EXPECT_NE(text_of(changed.mass_properties(0)), text_of(rocket.mass_properties(0)));
  // The original still gives its first answers after its copy changed.
  EXPECT_EQ(ask(rocket).masses, expected.masses);
}

TEST(Rocket, AssembleRefusesErrorFindingsOnly) {
  // No nose: a warning finding only.
  Rocket headless = new_rocket();
  ok(headless.add_tube(tube()));
  ok(headless.add_motor_tube(motor_tube()));
  ok(headless.set_motor(h54()));
  const auto findings = qel_design::checks::check(headless.design());
  ASSERT_TRUE(findings);
  ASSERT_FALSE(findings->empty());
  ASSERT_FALSE(qel_design::checks::has_errors(*findings));
  EXPECT_TRUE(headless.assemble());

  // A 29 mm motor in a 24 mm tube.
  Rocket tight = with_nose();
  ok(tight.add_tube(tube()));
  ok(tight.add_motor_tube(motor_tube(0.024)));
  ok(tight.set_motor(h54()));
  const auto refused = tight.assemble();
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().to_string(),
      "the design's checks found 1 finding(s), errors among them; the first error is MotorWiderThanMount { "
      "configuration: \"168H54-10A\", mount: \"motor-tube\", motor_diameter_m: 0.029, "
      "mount_inner_diameter_m: 0.024 }");
  // mass_properties fails with the very error assemble reports, not a separate one.
  EXPECT_EQ(tight.mass_properties(0).error(), refused.error());
}

TEST(Rocket, FromDesign) {
  const Rocket built = flyable();
  // An unknown configuration id is refused before anything is built.
  EXPECT_EQ(Rocket::from_design(built.design(), "x").error().to_string(),
            "the design has no configuration `x`");

  const auto wrapped = Rocket::from_design(built.design(), "168H54-10A");
  ASSERT_TRUE(wrapped) << wrapped.error().to_string();
  EXPECT_EQ(wrapped->design(), built.design());
  // A rocket read from a design has no build record, which is also why every add_* call and
  // set_motor on it is refused.
  EXPECT_EQ(wrapped->build(), std::nullopt);
  EXPECT_EQ(wrapped->configuration(), "168H54-10A");
  EXPECT_EQ(wrapped->mass_properties(1)->mass_kg, built.mass_properties(1)->mass_kg);

  const std::string from_design = "parts can't be added to a rocket read from a design";
  const auto read = [&] { return *wrapped; };
  expect_refusals({
      {"nose", read, [](Rocket& r) { return r.add_nose(ogive_nose()); }, from_design},
      {"tube", read, [](Rocket& r) { return r.add_tube(tube()); }, from_design},
      {"transition", read, [](Rocket& r) { return r.add_transition(boattail(0.04)); }, from_design},
      {"fins", read, [](Rocket& r) { return r.add_fins(four_fins()); }, from_design},
      {"motor tube", read, [](Rocket& r) { return r.add_motor_tube(motor_tube()); }, from_design},
      {"mass", read, [](Rocket& r) { return r.add_mass(mass(0.1)); }, from_design},
      {"motor", read, [](Rocket& r) { return r.set_motor(h54()); }, from_design},
      {"fins far off", read,
       [](Rocket& r) {
         Fins f = four_fins();
         f.position = tree::Position::Bottom{inf};
         return r.add_fins(f);
       },
       "position, m is inf, outside its domain"},
  });

  Rocket with_chute = *wrapped;
  qel_sim::recovery::Device chute;
  chute.name = "main";
  // add_parachute is allowed on a rocket read from a design. Devices keep the order they were
  // added in, and the design itself is left unchanged.
  with_chute.add_parachute(chute);
  chute.name = "drogue";
  with_chute.add_parachute(chute);
  ASSERT_EQ(with_chute.devices().size(), 2u);
  EXPECT_EQ(with_chute.devices()[0].name, "main");
  EXPECT_EQ(with_chute.devices()[1].name, "drogue");
  EXPECT_EQ(with_chute.design(), wrapped->design());
}

}  // namespace
}  // namespace qel::rocket
