#include "qel_io/ork.hpp"

#include <iterator>
#include <utility>

#include "qel_text/try.hpp"

namespace qel_io::ork {

std::expected<warning::Imported<OrkFile>, error::OrkError> read(std::span<const std::byte> bytes) {
  QEL_TRY(unpacked, container::unpack_within(bytes, container::budget));
  QEL_TRY(parsed, document::Document::parse(unpacked.text));
  std::vector<warning::Warning> warnings = std::move(unpacked.warnings);
  warnings.insert(warnings.end(), std::make_move_iterator(parsed.warnings.begin()),
                  std::make_move_iterator(parsed.warnings.end()));
  return warning::Imported<OrkFile>{
      OrkFile{std::move(parsed.value), std::move(unpacked.attachments), std::move(unpacked.design_entry),
              unpacked.container},
      std::move(warnings)};
}

}  // namespace qel_io::ork
