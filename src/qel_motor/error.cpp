/*
 * Turns each case of MotorError into its display text. MotorError::to_string visits the variant
 * with one overload set, and numbers go through the qel_text formatters so that every text writes
 * them the same way.
 */
#include "qel_motor/error.hpp"

#include "qel_text/number.hpp"
#include "qel_text/quote.hpp"

namespace qel_motor::error {

namespace {

struct Display {
  std::string operator()(const Domain& e) const {
    return std::string(e.what) + " is outside its domain: " + qel_text::number::plain(e.value);
  }
  std::string operator()(const Parse& e) const {
    return "can't read " + e.what + " from " + qel_text::quote::quoted(e.text);
  }
  std::string operator()(const NoImpulse&) const {
    return "a thrust curve needs positive total impulse and burn time";
  }
  std::string operator()(const TimesDecrease& e) const {
    return "thrust-curve times must not decrease; sample " + qel_text::number::integer(e.index) + " at " +
           qel_text::number::plain(e.time_s) + " s is earlier";
  }
  std::string operator()(const Located& e) const {
    return std::string(e.format) + " line " + qel_text::number::integer(e.line) + ": " + e.message;
  }
  std::string operator()(const Catalog& e) const { return "invalid motor catalog index: " + e.text; }
  std::string operator()(const Inconsistent& e) const { return "inconsistent motor: " + e.text; }
  std::string operator()(const Message& e) const { return e.text; }
  std::string operator()(const NoMotor& e) const {
    return (*this)(Located{std::string(e.message), e.format, 1});
  }
};

}  // namespace

std::string MotorError::to_string() const { return std::visit(Display{}, value_); }

}  // namespace qel_motor::error
