#include "qel_io/ork/motors.hpp"

namespace qel_io::ork::motors {

std::string_view to_string(NoCurve why) {
  switch (why) {
    case NoCurve::hybrid: return "hybrid";
    case NoCurve::no_designation: return "no_designation";
    case NoCurve::not_found: return "not_found";
    case NoCurve::ambiguous: return "ambiguous";
    case NoCurve::unusable: return "unusable";
  }
  return "";
}

std::string_view to_string(NotFlown why) {
  switch (why) {
    case NotFlown::unread_motor: return "unread_motor";
    case NotFlown::no_motor: return "no_motor";
    case NotFlown::inactive_stage: return "inactive_stage";
    case NotFlown::no_curve: return "no_curve";
    case NotFlown::no_size: return "no_size";
    case NotFlown::ignition_not_flown: return "ignition_not_flown";
    case NotFlown::airframe_not_as_written: return "airframe_not_as_written";
    case NotFlown::separation_not_flown: return "separation_not_flown";
  }
  return "";
}

const SharedMotor& Curve::motor() const {
  static const SharedMotor none;
  return std::visit(
      [](const auto& v) -> const SharedMotor& {
        if constexpr (requires { v.motor; })
          return v.motor;
        else
          return none;
      },
      value);
}

std::vector<staging::Staging> MotorConfiguration::stagings() const {
  std::vector<staging::Staging> out;
  out.reserve(later_stagings.size() + 1);
  if (staging) out.push_back(*staging);
  out.insert(out.end(), later_stagings.begin(), later_stagings.end());
  return out;
}

const MotorConfiguration* Motors::default_configuration() const {
  for (const auto& c : configurations)
    if (c.is_default) return &c;
  return nullptr;
}

}  // namespace qel_io::ork::motors
