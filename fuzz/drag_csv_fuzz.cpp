// component: qel_aero
// Any bytes through the drag table's CSV reader: no crash, no sanitizer report; a failure is
// a CSV error on a line of the text (line 0 only for "no rows") or the single-row table
// error; a table has finite, strictly increasing Mach numbers and finite values, and every
// lookup in it succeeds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qel_aero/table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::uint64_t lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;

  if (qel_aero::table::split_fields(text.substr(0, text.find('\n'))).empty()) std::abort();

  const auto table = qel_aero::table::DragTable::from_csv(text, text);
  if (!table) {
    const auto& error = table.error();
    if (const auto* csv = error.as<qel_aero::error::Csv>()) {
      if (csv->line > lines || (csv->line == 0) != (csv->text == "no rows")) std::abort();
    } else if (const auto* core = error.as<qel_aero::error::Core>()) {
      if (!core->error.is<qel_core::error::CoreError::TooFewKnots>()) std::abort();
    } else {
      std::abort();
    }
    return 0;
  }
  const auto& knots = table->power_off().knots();
  const auto& values = table->power_off().values();
  if (knots.size() < 2 || knots.size() != values.size()) std::abort();
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (!std::isfinite(knots[i]) || !std::isfinite(values[i])) std::abort();
    if (i > 0 && !(knots[i] > knots[i - 1])) std::abort();
  }
  for (const double mach : {0.0, std::abs(knots.front()), std::abs(knots.back()), 4.0}) {
    for (const bool thrusting : {false, true}) {
      const auto found = table->lookup(thrusting, mach);
      if (!found || !std::isfinite(found->value)) std::abort();
    }
  }
  return 0;
}
