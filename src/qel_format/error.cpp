/*
 * Forms each FormatError's message only when it is shown: to_string visits the stored variant and
 * builds the sentence from that case's parts. Errors therefore stay comparable by their parts, and
 * the wording lives in this one place.
 */
#include "qel_format/error.hpp"

namespace qel_format {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

std::string FormatError::to_string() const {
  return std::visit(
      Overloaded{
          [](const NotJson& e) { return "not JSON: " + e.text; },
          [](const NotDesign& e) {
            return "not an QEL design: the document's \"format\" is " + e.text + ", not \"qel-design\"";
          },
          [](const Version& e) {
            // A document newer than the reader gets the "newer program" tail. Any other unread
            // version is told where migration starts, from oldest_migrated_version on.
            std::string tail = e.document > e.reader
                                   ? std::string(": it was written by a newer program")
                                   : " and migrates from " + oldest_migrated_version.to_string() + " on";
            return "the document is version " + e.document.to_string() + ", and this reader takes version " +
                   e.reader.to_string() + tail;
          },
          [](const Invalid& e) {
            return "not a valid QEL design " + reader_version.to_string() + ": " + e.text;
          },
          [](const RoundTrip& e) {
            return "the design does not read back the same from its JSON: " + e.text;
          },
          [](const OrkWrite& e) { return "the .ork could not be written: " + e.text; },
          [](const Container& e) { return "not a valid .qelz: " + e.text; },
      },
      value_);
}

}  // namespace qel_format
