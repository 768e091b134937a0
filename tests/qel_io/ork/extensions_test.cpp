// The JSON forms of the kept extensions and of the XML element tree they hold.
#include "qel_io/ork/extensions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qel_io/ork/document.hpp"
#include "qel_json/convert.hpp"
#include "support/json_cases.hpp"

namespace qel_io::ork::extensions {
namespace {

using namespace json_cases;
using document::Element;
using document::Node;
namespace typed = qel_json::typed;

// A missing key, an empty object and an empty array all read as empty Extensions. Writing the
// empty value emits the full object with all four lists, keys in alphabetical order.
TEST(OrkExtensionsJson, EmptyAndShortForms) {
  const std::string empty = R"({"x-openrocket":{"attributes":[],"parts":[],"sections":[],"tags":[]}})";
  EXPECT_EQ(read_all<Extensions>("{}"), Extensions{});
  EXPECT_EQ(read_all<Extensions>(R"({"x-openrocket": {}})"), Extensions{});
  EXPECT_EQ(read_all<Extensions>("[]"), Extensions{});
  EXPECT_EQ(written(Extensions{}), empty);

  const Kept k{"openrocket/foo[0]", Element{"foo", {}, {}}};
  // The array form is positional. Only the first field, parts, is given here as [at, [name,
  // attributes, children]] pairs, and the other three come out empty.
  const OpenRocketExtension parts_only =
      read_all<OpenRocketExtension>(R"([[["openrocket/foo[0]", ["foo", [], []]]]])");
  EXPECT_EQ(parts_only, (OpenRocketExtension{{k}, {}, {}, {}}));

  // Each case gives the error from reading JSON text, with its place, then the error from reading
  // an already-parsed value, where "(read)" means it reads. The duplicate key is refused only as
  // text.
  check_cases<Extensions>({
      {R"({"x-other": {}})", "unknown field `x-other`, expected `x-openrocket` at line 1 column 10",
       "unknown field `x-other`, expected `x-openrocket`"},
      {R"({"x-openrocket": null})",
       "invalid type: null, expected struct OpenRocketExtension at line 1 column 21",
       "invalid type: null, expected struct OpenRocketExtension"},
      {R"({"x-openrocket": {}, "x-openrocket": {}})", "duplicate field `x-openrocket` at line 1 column 35",
       "(read)"},
      {R"({"x-openrocket": {"tags": [], "parts": null}})",
       "invalid type: null, expected a sequence at line 1 column 43",
       "invalid type: null, expected a sequence"},
      {R"([{}, 1])", "trailing characters at line 1 column 6",
       "invalid length 2, expected fewer elements in array"},
  });
  check_cases<Kept>({
      {R"({"at": "a"})", "missing field `element` at line 1 column 11", "missing field `element`"},
      {R"(["at"])", "invalid length 1, expected struct Kept with 2 elements at line 1 column 6",
       "invalid length 1, expected struct Kept with 2 elements"},
  });
  check_cases<KeptAttribute>({
      {R"(["at", "name"])",
       "invalid length 2, expected struct KeptAttribute with 3 elements at line 1 column 14",
       "invalid length 2, expected struct KeptAttribute with 3 elements"},
  });
}

// A Node is either an object tagged by `kind` or an array whose first entry names the variant.
// Written objects have their keys sorted.
TEST(OrkElementJson, NodesReadAndWriteBack) {
  const std::string text = R"({"kind":"text","text":"\n  "})";
  const std::string element = R"({"attributes":[],"children":[],"kind":"element","name":"b"})";
  EXPECT_EQ(read_all<Node>(text), Node(Node::Text{"\n  "}));
  EXPECT_EQ(written(read_all<Node>(text)), text);
  EXPECT_EQ(read_all<Node>(R"({"kind": "element", "name": "b", "attributes": [], "children": []})"),
            Node(Element{"b", {}, {}}));
  EXPECT_EQ(written(Node(Element{"b", {}, {}})), element);
  EXPECT_EQ(read_all<Node>(R"(["element", "b", [], []])"), Node(Element{"b", {}, {}}));

  // Attributes keep their order, and two of one name stay two.
  const Element e = read_all<Element>(
      R"({"children": [["text", "x"]], "attributes": [["z", "1"], ["a", "2"], ["z", "3"]], "name": "p"})");
  // Attributes are pairs rather than an object, so their order and any repeated names survive the
  // round trip.
  EXPECT_EQ(e.attributes, (std::vector<document::Attribute>{{"z", "1"}, {"a", "2"}, {"z", "3"}}));
  EXPECT_EQ(written(e),
            R"({"attributes":[["z","1"],["a","2"],["z","3"]],"children":[{"kind":"text","text":"x"}],)"
            R"("name":"p"})");

  // Only `element` and `text` are accepted kinds. Each variant refuses fields it does not have,
  // and an attribute must be exactly a pair.
  check_cases<Node>({
      {R"({"kind": "comment"})",
       "unknown variant `comment`, expected `element` or `text` at line 1 column 18",
       "unknown variant `comment`, expected `element` or `text`"},
      {R"(["text"])",
       "invalid length 0, expected struct variant Node::Text with 1 element at line 1 column 8",
       "invalid length 0, expected struct variant Node::Text with 1 element"},
      {R"({"kind": "element", "name": "b", "attributes": []})",
       "missing field `children` at line 1 column 50", "missing field `children`"},
      {R"({"kind": "text", "text": "x", "name": "b"})",
       "unknown field `name`, expected `text` at line 1 column 42", "unknown field `name`, expected `text`"},
      {R"({"kind": "element", "name": "b", "attributes": [["a"]], "children": []})",
       "invalid length 1, expected an array of length 2 at line 1 column 71",
       "invalid length 1, expected an array of length 2"},
      {R"({"kind": "element", "name": "b", "attributes": [["a", "1", "2"]], "children": []})",
       "invalid length 3, expected 2 elements in sequence at line 1 column 81",
       "invalid length 3, expected 2 elements in sequence"},
      {R"("text")", "invalid type: string \"text\", expected internally tagged enum Node at line 1 column 6",
       "invalid type: string \"text\", expected internally tagged enum Node"},
      {R"({"kind": 1})", "invalid type: integer `1`, expected variant identifier at line 1 column 10",
       "invalid type: integer `1`, expected variant identifier"},
  });
  check_cases<Element>({
      {R"(["b", []])", "invalid length 2, expected struct Element with 3 elements at line 1 column 9",
       "invalid length 2, expected struct Element with 3 elements"},
      {R"({"name": "b", "attributes": [], "children": [], "kind": "element"})",
       "unknown field `kind`, expected one of `name`, `attributes`, `children` at line 1 column 54",
       "unknown field `kind`, expected one of `name`, `attributes`, `children`"},
  });
}

// A deterministic tree of mixed elements and texts, with attributes, non-ASCII and
// white-space-only texts.
struct TreeMaker {
  // A fixed seed makes every run build the same trees.
  std::uint64_t state = 12345;
  int nodes = 0;
  unsigned next(unsigned n) {
    // A linear congruential step. The multiplication wraps modulo 2^64 because the state is
    // unsigned, and the bits from 33 up, taken modulo n, give a value in [0, n).
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state >> 33) % n);
  }
  Element make(int depth) {
    static const std::vector<std::string> texts = {"\n  ",     "0.025", "Nose cone — ogive",
                                                   "é\u00a0ü", "",      "a \"quoted\" \\ text\t"};
    Element e;
    e.name = "tag" + std::to_string(next(7));
    for (unsigned i = 0, n = next(3); i < n; ++i)
      e.attributes.push_back({"a" + std::to_string(next(2)), texts[next(6)]});
    // nodes grows by one for each element made and one for each child slot, so the caller's loop
    // can stop once the total passes a size.
    ++nodes;
    // At depth 0 no children are made, so make(8) nests at most nine elements deep.
    for (unsigned i = 0, n = depth > 0 ? next(5) : 0; i < n; ++i) {
      ++nodes;
      // One draw in three makes the child a text, and the other two make it an element.
      if (next(3) == 0)
        e.children.push_back(Node::Text{texts[next(6)]});
      else
        e.children.push_back(make(depth - 1));
    }
    return e;
  }
};

TEST(OrkExtensionsJson, ALargeKeptTreeRoundTrips) {
  TreeMaker maker;
  OpenRocketExtension x;
  // Each pass adds one generated tree and one attribute, until the maker has counted at least 3000
  // nodes.
  while (maker.nodes < 3000) {
    x.parts.push_back(Kept{"openrocket/rocket/stage[0]", maker.make(8)});
    x.attributes.push_back(KeptAttribute{"openrocket/rocket", "unknown", "é"});
  }
  const Extensions kept{x};
  // The round trip is checked both through the in-memory JSON value and through compact text.
  auto from_value = typed::from_value<Extensions>(typed::to_value(kept));
  ASSERT_TRUE(from_value) << from_value.error().to_string();
  EXPECT_TRUE(*from_value == kept);
  auto from_text = typed::from_text<Extensions>(typed::to_compact(kept));
  ASSERT_TRUE(from_text) << from_text.error().to_string();
  EXPECT_TRUE(*from_text == kept);
}

// In JSON text, 200 element levels pass the reader's recursion limit, which a value is not held
// to. 60 levels stay under it.
TEST(OrkExtensionsJson, DeepTreesReadFromValuesPastTheTextBudget) {
  // Each level of elements costs two levels of JSON: an object and its children.
  const auto chain = [](int depth) {
    Element e{"leaf", {}, {Node::Text{"x"}}};
    // Each pass moves the current chain into a new `level` element with attribute n, so chain(d)
    // holds d levels above the leaf, d + 1 elements in all.
    for (int i = 0; i < depth; ++i) e = Element{"level", {{"n", std::to_string(i)}}, {Node(std::move(e))}};
    return e;
  };
  const Element deep = chain(200);
  auto from_value = typed::from_value<Element>(typed::to_value(deep));
  ASSERT_TRUE(from_value) << from_value.error().to_string();
  EXPECT_TRUE(*from_value == deep);

  auto from_text = typed::from_text<Element>(typed::to_compact(deep));
  ASSERT_FALSE(from_text);
  EXPECT_NE(from_text.error().to_string().find("recursion limit exceeded"), std::string::npos)
      << from_text.error().to_string();
  auto shallow = typed::from_text<Element>(typed::to_compact(chain(60)));
  EXPECT_TRUE(shallow) << shallow.error().to_string();
}

}  // namespace
}  // namespace qel_io::ork::extensions
