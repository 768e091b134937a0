#include "qel_io/ork/error.hpp"

#include "qel_text/number.hpp"

namespace qel_io::ork::error {

namespace {

struct Display {
  std::string operator()(const NotOrk& e) const {
    return "not a .ork file: it begins with " + e.head + ", which is neither zip, gzip nor XML";
  }
  std::string operator()(const Zip& e) const { return "the zip container could not be read: " + e.text; }
  std::string operator()(const Gzip& e) const {
    return "the gzip stream could not be decompressed: " + e.text;
  }
  std::string operator()(const NoDesign& e) const {
    if (!e.unread)
      return "the zip container holds no design document (no `rocket.ork`, `.ork` or `.xml` entry)";
    return "the zip container holds no readable design document: its design document `" + e.unread->entry +
           "` could not be read: " + e.unread->why;
  }
  std::string operator()(const NotUtf8&) const { return "the design document is not UTF-8"; }
  std::string operator()(const NotXml& e) const { return "the design document is not XML: " + e.text; }
  std::string operator()(const WrongRoot& e) const {
    return "the design document's root element is `" + e.name + "`, not `openrocket`";
  }
  std::string operator()(const TooLarge& e) const {
    return "the file decompresses to more than the " + qel_text::number::integer(e.limit) + "-byte limit";
  }
  std::string operator()(const TooDeep& e) const {
    return "elements nest " + qel_text::number::integer(e.depth) + " deep, past the limit of " +
           qel_text::number::integer(e.limit);
  }
  std::string operator()(const BadVersion& e) const {
    return "the schema version `" + e.text + "` is not `major.minor`";
  }
  std::string operator()(const TooManyNodes& e) const {
    return "the design document holds more than " + qel_text::number::integer(e.limit) +
           " XML nodes (elements, attributes, comments and processing instructions), past the limit";
  }
};

}  // namespace

std::string OrkError::to_string() const { return std::visit(Display{}, value_); }

}  // namespace qel_io::ork::error
