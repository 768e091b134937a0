#pragma once
// What both motor-text fuzz targets demand of a reader's result: every failure a located
// error or a text with no motor, every warning on a line of the text, in line order.
#include <cstddef>
#include <cstdlib>

#include "qel_motor/error.hpp"

template <class Parsed>
bool motor_text_result_is_sound(const Parsed& parsed) {
  if (!parsed) {
    if (parsed.error().template get_if<qel_motor::error::NoMotor>() != nullptr) return false;
    const auto* located = parsed.error().template get_if<qel_motor::error::Located>();
    if (located == nullptr || located->line == 0) std::abort();
    return false;
  }
  std::size_t previous = 0;
  for (const auto& w : parsed->warnings) {
    if (w.line == 0 || w.line < previous) std::abort();
    previous = w.line;
  }
  return true;
}
