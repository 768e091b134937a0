#pragma once
// The facade's motor: a solid motor with the designation, size and ejection delay under which a
// rocket mounts it, made from the built-in catalog, a RASP `.eng` text, a RockSim `.rse` text or
// directly.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qel/error.hpp"
#include "qel_motor/motor.hpp"

namespace qel::motor {

using error::Error;

class Motor {
 public:
  // The designation must hold more than white space (it is kept as given, untrimmed); the
  // diameter and length finite and positive. No delay is set.
  static std::expected<Motor, Error> create(std::string designation, qel_motor::motor::SolidMotor motor,
                                            double diameter_m, double length_m);
  // The one catalog motor, with a thrust curve held in the program, that answers to the name.
  // The catalog is parsed anew by each call.
  static std::expected<Motor, Error> from_catalog(std::string_view name);
  // A text holding exactly one motor; the readers' warnings are not kept.
  static std::expected<Motor, Error> from_eng(std::string_view text);
  static std::expected<Motor, Error> from_rse(std::string_view text);

  // The same motor with an ejection delay (s, finite and not negative).
  std::expected<Motor, Error> with_delay_s(double delay_s) const;

  const std::shared_ptr<const qel_motor::motor::SolidMotor>& motor() const { return motor_; }
  const std::string& designation() const { return designation_; }
  double diameter_m() const { return diameter_m_; }
  double length_m() const { return length_m_; }
  std::optional<double> delay_s() const { return delay_s_; }

  // Motors compare by value, not by the shared solid motor's address.
  friend bool operator==(const Motor& a, const Motor& b);

 private:
  Motor(std::string designation, std::shared_ptr<const qel_motor::motor::SolidMotor> motor, double diameter_m,
        double length_m)
      : motor_(std::move(motor)),
        designation_(std::move(designation)),
        diameter_m_(diameter_m),
        length_m_(length_m) {}

  std::shared_ptr<const qel_motor::motor::SolidMotor> motor_;  // never null
  std::string designation_;
  double diameter_m_ = 0;
  double length_m_ = 0;
  std::optional<double> delay_s_;
};

}  // namespace qel::motor
