// The JSON rules of the kept extensions, compiled once.
#include "qel_io/ork/extensions.hpp"

#include "qel_json/typed.hpp"

namespace qel_io::ork::extensions {

static auto json_rule(qel_json::typed::For<Kept>) {
  using namespace qel_json::typed;
  return record<Kept>("struct Kept", required("at", &Kept::at), required("element", &Kept::element));
}

static auto json_rule(qel_json::typed::For<KeptAttribute>) {
  using namespace qel_json::typed;
  return record<KeptAttribute>("struct KeptAttribute", required("at", &KeptAttribute::at),
                               required("name", &KeptAttribute::name),
                               required("value", &KeptAttribute::value));
}

// Every list may be left out and is always written.
static auto json_rule(qel_json::typed::For<OpenRocketExtension>) {
  using namespace qel_json::typed;
  using E = OpenRocketExtension;
  return record<E>("struct OpenRocketExtension", defaulted("parts", &E::parts),
                   defaulted("sections", &E::sections), defaulted("tags", &E::tags),
                   defaulted("attributes", &E::attributes));
}

// A missing "x-openrocket" is the empty record; null is refused like any other wrong kind.
static auto json_rule(qel_json::typed::For<Extensions>) {
  using namespace qel_json::typed;
  return record<Extensions>("struct Extensions", defaulted("x-openrocket", &Extensions::openrocket));
}

}  // namespace qel_io::ork::extensions

QEL_JSON_RULE_DEFINE(qel_io::ork::extensions::Kept)
QEL_JSON_RULE_DEFINE(qel_io::ork::extensions::KeptAttribute)
QEL_JSON_RULE_DEFINE(qel_io::ork::extensions::OpenRocketExtension)
QEL_JSON_RULE_DEFINE(qel_io::ork::extensions::Extensions)
