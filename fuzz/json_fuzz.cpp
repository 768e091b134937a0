// component: qel_json
// Reads arbitrary bytes as JSON: parsing must end in a value or an error, never a crash; a
// parsed value written pretty or compact must parse back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qel_json/value.hpp"
#include "qel_json/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto parsed = qel_json::value::parse_bytes(input);
  if (!parsed) {
    if (!parsed.error().has_position()) std::abort();
    return 0;
  }
  for (auto layout : {qel_json::writer::Layout::pretty, qel_json::writer::Layout::compact}) {
    qel_json::writer::TextWriter w(layout);
    qel_json::writer::write_value(w, *parsed);
    auto again = qel_json::value::parse_bytes(w.text());
    if (!again || !(*again == *parsed)) std::abort();
  }
  return 0;
}
