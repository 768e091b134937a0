// The JSON rules of the kept XML element tree, compiled once.
#include "qel_io/ork/document.hpp"

#include "qel_json/typed.hpp"

namespace qel_io::ork::document {

namespace {

auto element_record() {
  using namespace qel_json::typed;
  return record<Element>("struct Element", required("name", &Element::name),
                         required("attributes", &Element::attributes),
                         required("children", &Element::children));
}

}  // namespace

static auto json_rule(qel_json::typed::For<Element>) { return element_record(); }

// An element node carries the element's own keys beside the tag.
static auto json_rule(qel_json::typed::For<Node>) {
  using namespace qel_json::typed;
  using Text = Node::Text;
  return wrapped(&Node::value,
                 internally_tagged<Node::Variant>(
                     "internally tagged enum Node", "kind", variant_of<Element>("element", element_record()),
                     variant_of<Text>(
                         "text", record<Text>("struct variant Node::Text", required("text", &Text::text)))));
}

}  // namespace qel_io::ork::document

QEL_JSON_RULE_DEFINE(qel_io::ork::document::Element)
QEL_JSON_RULE_DEFINE(qel_io::ork::document::Node)
