// The JSON rule of a stated or automatic quantity, compiled once.
#include "qel_io/ork/value.hpp"

#include "qel_json/typed.hpp"

namespace qel_io::ork::value {

static auto json_rule(qel_json::typed::For<Dimension>) {
  using namespace qel_json::typed;
  using Stated = Dimension::Stated;
  using Automatic = Dimension::Automatic;
  // Tagged by "kind", for example `{"kind":"stated","value":0.05}` or `{"kind":"automatic"}`. An
  // automatic value may carry an optional `cached` figure.
  return wrapped(
      &Dimension::value,
      internally_tagged<Dimension::Variant>(
          "internally tagged enum Dimension", "kind",
          variant_of<Stated>("stated", record<Stated>("struct variant Dimension::Stated",
                                                      required("value", &Stated::value))),
          variant_of<Automatic>("automatic", record<Automatic>("struct variant Dimension::Automatic",
                                                               optional("cached", &Automatic::cached)))));
}

}  // namespace qel_io::ork::value

QEL_JSON_RULE_DEFINE(qel_io::ork::value::Dimension)
