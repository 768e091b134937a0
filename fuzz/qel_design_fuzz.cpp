// component: qel_format
// Reads any UTF-8 text as a design document. Any text ends in a document or one error, never
// a crash. A document read passes its own checks again, and comes back the same from the
// value its writers make, with no array there where an object belongs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "qel_format/read.hpp"
#include "qel_json/convert.hpp"
#include "qel_text/unicode.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!qel_text::unicode::is_valid_utf8(input)) return 0;

  auto read = qel_format::read_json(input);
  if (!read) {
    check(!read.error().to_string().empty());
    return 0;
  }
  const qel_format::DesignFile& doc = read->document;
  check(read->version == qel_format::reader_version || read->version == qel_format::oldest_migrated_version);
  check(doc.version == qel_format::reader_version);
  check(doc.check().has_value());

  const qel_json::Value written = qel_json::typed::to_value(doc);
  std::vector<qel_format::Step> path;
  check(!qel_format::array_for_an_object(written, written, path));
  auto back = qel_json::typed::from_value<qel_format::DesignFile>(written);
  check(back && *back == doc);
  check(doc.design() ==
        (qel_io::ork::Design{doc.rocket, doc.motors, doc.recovery, doc.simulations, doc.extensions}));
  return 0;
}
