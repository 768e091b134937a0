#include "qel_py/rocket.hpp"

#include "qel_py/file.hpp"
#include "qel_text/quote.hpp"

namespace qel_py::rocket {

std::expected<qel::motor::Motor, std::string> motor_from_file(std::string_view path) {
  auto text = read_text_file(path);
  if (!text) return std::unexpected(std::move(text).error());
  const std::string kind = extension(path);
  using Reader = std::expected<qel::motor::Motor, qel::error::Error> (*)(std::string_view);
  const Reader read = kind == "eng"   ? &qel::motor::Motor::from_eng
                      : kind == "rse" ? &qel::motor::Motor::from_rse
                                      : nullptr;
  if (read == nullptr) return std::unexpected(std::string(path) + ": a motor file is a RASP .eng or a RockSim .rse");
  auto motor = read(*text);
  if (!motor) return std::unexpected(motor.error().to_string());
  return std::move(*motor);
}

std::string motor_repr(const qel::motor::Motor& motor) {
  return "Motor(" + qel_text::quote::quoted(motor.designation()) + ")";
}

}  // namespace qel_py::rocket
