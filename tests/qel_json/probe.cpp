// The rules of the probe records, compiled once for every test that reads them.
#include "probe.hpp"

namespace probe {

// Of Inner's two members only "a" is required; "on" is the one marked skip_if_default.
static auto json_rule(For<Inner>) {
  return record<Inner>("struct Inner", required("a", &Inner::a),
                       defaulted("on", &Inner::on).skip_if_default());
}

static auto json_rule(For<Color>) {
  return unit_enum<Color>(unit_value("red", Color::red), unit_value("green", Color::green),
                          unit_value("blue", Color::blue));
}

static auto json_rule(For<Gadget>) {
  return record<Gadget>("struct Gadget", required("name", &Gadget::name), required("count", &Gadget::count),
                        defaulted("index", &Gadget::index), defaulted("xy", &Gadget::xy),
                        defaulted("samples", &Gadget::samples).skip_if_empty(),
                        defaulted("mass_kg", &Gadget::mass_kg),
                        defaulted("trigger", &Gadget::trigger).with(trigger_rule()).skip_if_default(),
                        defaulted("place", &Gadget::place).with(place_rule()),
                        defaulted("color", &Gadget::color, Color::green).skip_if_default());
}

// The order of keys matters for the array form, which exact_array requires to be complete:
// throat_m, though optional, sits between the two required keys.
static auto json_rule(For<Nozzle>) {
  return record<Nozzle>("struct Nozzle", required("exit_m", &Nozzle::exit_m),
                        optional("throat_m", &Nozzle::throat_m),
                        required("pressure_pa", &Nozzle::pressure_pa))
      .exact_array();
}

static auto json_rule(For<Pair2>) {
  return record<Pair2>("struct Pair2", optional("a", &Pair2::a), defaulted("b", &Pair2::b));
}

// lenient() is all that sets Loose apart from a plain one-key record.
static auto json_rule(For<Loose>) {
  return record<Loose>("struct Loose", required("g", &Loose::g)).lenient();
}

static auto json_rule(For<Bag>) {
  return record<Bag>("an object", defaulted("mass_kg", &Bag::mass_kg).skip_if_none()).object_only();
}

// children holds Node again, so this rule is reached once for each level of the tree.
static auto json_rule(For<Node>) {
  return record<Node>("struct Node", required("id", &Node::id),
                      defaulted("children", &Node::children).skip_if_empty());
}

static auto json_rule(For<Doc>) {
  return record<Doc>("struct Doc", required("format", &Doc::format), required("gadget", &Doc::gadget));
}

// Two spellings, an alias and the unit value "unknown", both give License::unknown.
static auto json_rule(For<License>) {
  return unit_enum<License>(unit_value("PD", License::pd), alias_value("", License::unknown),
                            unit_value("unknown", License::unknown));
}

}  // namespace probe

// Each type declared with QEL_JSON_RULE in probe.hpp is defined here. This is the file that holds
// its static json_rule overload, which no other file can see.
QEL_JSON_RULE_DEFINE(probe::Inner)
QEL_JSON_RULE_DEFINE(probe::Color)
QEL_JSON_RULE_DEFINE(probe::Gadget)
QEL_JSON_RULE_DEFINE(probe::Nozzle)
QEL_JSON_RULE_DEFINE(probe::Pair2)
QEL_JSON_RULE_DEFINE(probe::Loose)
QEL_JSON_RULE_DEFINE(probe::Bag)
QEL_JSON_RULE_DEFINE(probe::Node)
QEL_JSON_RULE_DEFINE(probe::Doc)
QEL_JSON_RULE_DEFINE(probe::License)
