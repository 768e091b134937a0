// component: qel_motor
// Any bytes through the RASP reader: no crash, no sanitizer report, and every failure a
// located error, every warning on a line of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "motor_text_checks.hpp"
#include "qel_motor/eng.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = qel_motor::eng::parse(text);
  if (!motor_text_result_is_sound(parsed)) return 0;
  for (const auto& entry : parsed->value.entries) {
    if (entry.points.empty()) std::abort();
    (void)entry.thrust_curve();
  }
  return 0;
}
