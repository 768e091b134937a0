// component: qel_design
// Reads arbitrary bytes as a rocket's `.json` file. Any bytes end in a rocket or an error with
// its place, never a crash. A rocket read survives the writers: design_json writes it without
// failure (a read rocket holds only finite numbers and UTF-8 text, nested within the limit)
// and the text reads back equal, as does the value writer's value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qel_design/tree.hpp"
#include "qel_json/convert.hpp"
#include "qel_json/value.hpp"
#include "qel_text/unicode.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void survives_the_writers(const qel_design::tree::Rocket& rocket) {
  using qel_design::tree::Rocket;
  auto text = qel_design::tree::design_json(rocket);
  check(text.has_value());
  auto back = qel_design::tree::read_json(*text);
  check(back && *back == rocket);
  auto value = qel_json::typed::from_value<Rocket>(qel_json::typed::to_value(rocket));
  check(value && *value == rocket);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qel_design::tree::Rocket;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  auto rocket = qel_design::tree::read_json(input);
  if (rocket)
    survives_the_writers(*rocket);
  else
    check(rocket.error().has_position());

  // The text reader reads and fails as the byte reader does wherever the input is UTF-8.
  if (qel_text::unicode::is_valid_utf8(input)) {
    auto text = qel_json::typed::from_text<Rocket>(input);
    check(text.has_value() == rocket.has_value());
    if (rocket)
      check(*text == *rocket);
    else
      check(text.error() == rocket.error());
  }

  // A parsed document's rocket: read without positions, and written back alike.
  auto parsed = qel_json::value::parse_bytes(input);
  if (rocket) check(parsed.has_value());
  if (parsed) {
    auto from_value = qel_json::typed::from_value<Rocket>(*parsed);
    if (from_value)
      survives_the_writers(*from_value);
    else
      check(!from_value.error().has_position());
  }
  return 0;
}
