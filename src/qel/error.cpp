/*
 * Turns the facade's error into its message. `to_string(Order)` gives the message for each refusal
 * of the part-by-part builder. The `Text` visitor has one overload for each alternative of the
 * variant, and `Error::to_string` sends the held alternative to it with `std::visit`. A component
 * error held in `qel_core::Passed` prints only its own `to_string`, with nothing added before it.
 */
#include "qel/error.hpp"

#include "qel_text/number.hpp"

namespace qel::error {

std::string_view to_string(Order order) {
  switch (order) {
    case Order::NoseFirst:
      return "the nose goes first, before any other body part";
    case Order::TransitionNeedsBody:
      return "a transition needs a body part before it";
    case Order::NeedsBodyTube:
      return "fins, a motor tube and masses go on a body tube: add one first";
    case Order::MotorTubeTaken:
      return "the rocket has a motor tube already";
    case Order::MotorNeedsTube:
      return "a motor needs a motor tube to go in";
    case Order::FromDesign:
      return "parts can't be added to a rocket read from a design";
  }
  // Reached only by an `Order` whose value is none of the six enumerators, for example one cast
  // from a number.
  return "an order of parts the builder does not know";
}

namespace {

using qel_text::number::integer;
using qel_text::number::plain;

struct Text {
  std::string operator()(const Error::Domain& e) const {
    // `plain` writes the offending double, so the text reads like "wind direction, degrees is ...,
    // outside its domain".
    return std::string(e.quantity) + " is " + plain(e.value) + ", outside its domain";
  }
  std::string operator()(Order order) const { return std::string(to_string(order)); }
  std::string operator()(const Error::UnknownMaterial& e) const {
    return "no built-in material `" + e.name + "` (`qel_design::materials` lists them)";
  }
  std::string operator()(const Error::NoCatalogMatch& e) const {
    return "no motor with a bundled thrust curve matches `" + e.name + "`";
  }
  std::string operator()(const Error::AmbiguousCatalogMatch& e) const {
    std::string text = "`" + e.name + "` matches several motors: ";
    // Joins the candidates with ", " and no separator before the first. For example, name "x" with
    // motors {"A", "B"} gives "`x` matches several motors: A, B".
    for (std::size_t i = 0; i < e.motors.size(); ++i) {
      if (i > 0) text += ", ";
      text += e.motors[i];
    }
    return text;
  }
  std::string operator()(const Error::NoDesignation&) const { return "a motor needs a designation"; }
  std::string operator()(const Error::MotorCount& e) const {
    return "the motor file holds " + integer(e.count) + " motors, not one";
  }
  std::string operator()(const Error::NoMotor&) const {
    return "the rocket has no motor; give it one with `Rocket::set_motor`";
  }
  std::string operator()(const Error::UnknownConfiguration& e) const {
    return "the design has no configuration `" + e.id + "`";
  }
  std::string operator()(const Error::DesignChecks& e) const {
    // Looks for the first error among the findings. With findings [warning W, error E], the count
    // printed is 2 and the first error is E; a list without errors prints "missing".
    const qel_design::checks::Finding* first = nullptr;
    for (const auto& finding : e.findings) {
      if (finding.is_error()) {
        first = &finding;
        break;
      }
    }
    return "the design's checks found " + integer(static_cast<std::uint64_t>(e.findings.size())) +
           " finding(s), errors among them; the first error is " + (first ? first->to_string() : "missing");
  }
  // One template covers every component error held as `Passed<E>`, so a new component's error
  // needs no overload of its own here.
  template <class E>
  std::string operator()(const qel_core::Passed<E>& e) const {
    return e.to_string();
  }
};

}  // namespace

// `Text` has no state, so a fresh one for each call is enough.
std::string Error::to_string() const { return std::visit(Text{}, variant_); }

}  // namespace qel::error
