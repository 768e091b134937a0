// The design document: the scan before parsing, the tree built on expat, and the root's checks.
#include "qel_io/ork/document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_io/ork/document/internal.hpp"
#include "qel_io/ork/reads.hpp"
#include "support/error_of.hpp"
#include "support/utf16.hpp"

namespace qel_io::ork::document {
namespace {

using warning::Warning;

using namespace std::string_literals;

// Root start tag for the texts built in these tests; its version is one the reader knows and it
// carries a creator, so the root's checks let texts built on it through.
const std::string root_open = R"(<openrocket version="1.11" creator="test">)";

// Parses the text and gives its error message, or the second argument when the parse succeeds,
// which is why the tables below write "(read)" for a text that must read.
std::string error_of(const std::string& text) { return support::error_of(Document::parse(text), "(read)"); }

// Returns the warnings of a text that must parse; a failed parse is recorded as a non-fatal
// expectation and yields no warnings, so the remaining cases of a table still run.
std::vector<Warning> warnings_of(const std::string& text) {
  auto parsed = Document::parse(text);
  EXPECT_TRUE(parsed) << parsed.error().to_string();
  return parsed ? parsed->warnings : std::vector<Warning>{};
}

// Parses `inside` as the children of a root that passes its checks and returns that root, or an
// empty Element when parsing fails.
Element root_of(const std::string& inside) {
  auto parsed = Document::parse(root_open + inside + "</openrocket>");
  EXPECT_TRUE(parsed) << parsed.error().to_string();
  return parsed ? parsed->value.root : Element{};
}

// Wraps `tail` in `levels` nested `a` elements: nested(2, "x") is "<a><a>x</a></a>". Placed under
// the root it adds one level more, so nested(64) there nests 65 deep.
std::string nested(std::size_t levels, const std::string& tail = "") {
  std::string t;
  for (std::size_t i = 0; i < levels; ++i) t += "<a>";
  t += tail;
  for (std::size_t i = 0; i < levels; ++i) t += "</a>";
  return t;
}

// Shorthands for expected nodes; `element` builds one with no attributes.
Node text(std::string t) { return Node::Text{std::move(t)}; }
Node element(std::string name, std::vector<Node> children = {}) {
  return Element{std::move(name), {}, std::move(children)};
}

// scan_markup counts nesting and nodes in the raw text without an XML reader: elements,
// attributes, comments and processing instructions count, the XML declaration, a DOCTYPE and CDATA
// do not, and markup inside quotes, comments, CDATA and instructions is skipped.
TEST(OrkDocumentScan, CountsNestingAndNodes) {
  struct Case {
    std::string text;
    std::uint64_t deepest;
    std::uint64_t nodes;
  };
  // The root plus 100 empty children: 101 nodes, two levels deep.
  std::string hundred = "<r>";
  for (int i = 0; i < 100; ++i) hundred += "<c/>";
  hundred += "</r>";
  // In the second case the quoted `>` characters end no tag, so only a, b, c, d and e count (5).
  // In the seventh a `/` followed by white space before `>` still closes the tag, and a
  // self-closing child still reaches depth 2.
  const std::vector<Case> cases = {
      {hundred, 2, 101},
      {R"(<a b=">" c='>'><d e="1" /></a>)", 2, 5},
      {"<a><!-- <b><c> --><![CDATA[<b><c>]]><?pi <b>?></a>", 1, 3},
      {R"(<?xml version="1.0"?><a x='=' y="2=3"/>)", 1, 3},  // the declaration is no node
      {"<?xml-stylesheet href='s'?><a/>", 1, 2},
      {"</a></b><c/>", 1, 1},  // an end tag without a start leaves the depth at 0
      {"<a><b/ ><c\n/\n></a>", 2, 3},
      {"<a><b", 1, 1},   // a tag never closed ends the scan
      {"<a><!-", 1, 1},  // an opener with too little left ends it too
      {"<a><!-- x", 1, 1},
      {"<!DOCTYPE a><a></a>", 1, 1},
      {"", 0, 0},
      {nested(64), 64, 64},
  };
  for (const Case& c : cases) {
    const Markup m = scan_markup(c.text);
    EXPECT_EQ(m.deepest, c.deepest) << c.text;
    EXPECT_EQ(m.nodes, c.nodes) << c.text;
    // deepest_nesting must report the same depth as the full scan for every case.
    EXPECT_EQ(deepest_nesting(c.text), c.deepest) << c.text;
  }
}

// Each broken text yields exactly one message. The depth scan runs before anything else, so it
// decides even for ill-formed text or text with a NUL.
TEST(OrkDocumentParse, RefusesBrokenDocumentsWithOneError) {
  // Creator attribute added to most roots below; the first case leaves it out and still reads,
  // since a missing creator only brings a warning.
  const std::string v = R"( creator="c")";
  struct Case {
    std::string text;
    std::string error;
  };
  // The first two cases bracket the depth limit: the root plus 63 levels is 64 deep and reads,
  // while the root plus 64 is 65 and is refused. nested(100'000) shows that the scan reports the
  // whole depth, not only the first level past the limit. The NUL after `<openrocket version="1.0"
  // creator="c"/>` sits at column 40, because those 39 characters come first and columns count
  // from 1.
  const std::vector<Case> cases = {
      {"<openrocket version=\"1.0\">" + nested(63) + "</openrocket>", "(read)"},
      {"<openrocket version=\"1.0\">" + nested(64) + "</openrocket>",
       "elements nest 65 deep, past the limit of 64"},
      // the depth is judged before the XML reader runs, so ill-formed text still fails on it
      {"<openrocket>" + nested(64) + "</wrong>", "elements nest 65 deep, past the limit of 64"},
      {nested(100'000), "elements nest 100000 deep, past the limit of 64"},
      {"<ork/>", "the design document's root element is `ork`, not `openrocket`"},
      {"<openrocket" + v + "/>", "the schema version `` is not `major.minor`"},
      {"<openrocket version=\"1\"" + v + "/>", "the schema version `1` is not `major.minor`"},
      {"<openrocket version=\"1.x\"" + v + "/>", "the schema version `1.x` is not `major.minor`"},
      {"<openrocket version=\"1.2.3\"" + v + "/>", "the schema version `1.2.3` is not `major.minor`"},
      {"<openrocket version=\" 1.0\"" + v + "/>", "the schema version ` 1.0` is not `major.minor`"},
      {"<openrocket version=\"1.\"" + v + "/>", "the schema version `1.` is not `major.minor`"},
      {"<openrocket version=\"4294967296.0\"" + v + "/>",
       "the schema version `4294967296.0` is not `major.minor`"},
      {"<openrocket version=\"1.0\"" + v + "><a></b></openrocket>",
       "the design document is not XML: mismatched tag (line 1, column 44)"},
      {"<openrocket version=\"1.0\"" + v + ">&foo;</openrocket>",
       "the design document is not XML: undefined entity (line 1, column 39)"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n <!ENTITY lol2 "
       "\"&lol;&lol;&lol;\">\n]>\n"
       "<openrocket version=\"1.0\"" +
           v + ">&lol2;</openrocket>",
       "the design document is not XML: a document type declaration is not accepted (line 2, column 16)"},
      {"<!DOCTYPE openrocket [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "<openrocket version=\"1.0\"" +
           v + ">&x;</openrocket>",
       "the design document is not XML: a document type declaration is not accepted (line 1, column 22)"},
      {"", "the design document is not XML: no element found (line 1, column 1)"},
      {"<openrocket version=\"1.0\"" + v + "/>\0"s,
       "the design document is not XML: a NUL byte, which XML does not allow (line 1, column 40)"},
      // the scan still judges first
      {"<openrocket>" + nested(64) + "\0"s, "elements nest 65 deep, past the limit of 64"},
  };
  // Only the first 200 characters of a case are printed, which keeps the 100,000-level text out of
  // a failure message.
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text.substr(0, 200);
}

TEST(OrkDocumentParse, BoundsTheNumberOfNodes) {
  // The root and its two attributes are three nodes; the limit is 1,048,576.
  std::string at_limit = R"(<openrocket version="1.11" creator="c">)";
  // Three nodes plus 1,048,573 children make exactly 1,048,576, which still reads; `past_limit`
  // adds one child more.
  for (int i = 0; i < 1'048'573; ++i) at_limit += "<a/>";
  const std::string past_limit = at_limit + "<a/></openrocket>";
  at_limit += "</openrocket>";
  auto read = Document::parse(at_limit);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->value.root.children.size(), 1'048'573u);
  const std::string message =
      "the design document holds more than 1048576 XML nodes (elements, attributes, comments and "
      "processing instructions), past the limit";
  EXPECT_EQ(error_of(past_limit), message);

  std::string comments = R"(<openrocket version="1.11" creator="c">)";
  // Comments count toward the limit even though they are dropped from the tree, so 1,048,577 of
  // them plus the root's three nodes bring the same message.
  for (int i = 0; i < 1'048'577; ++i) comments += "<!---->";
  EXPECT_EQ(error_of(comments + "</openrocket>"), message);
}

// expat reads a text with a zero byte among its first two as UTF-16 whatever it is told, past the
// markup scan's view of the text: a NUL anywhere is refused before expat runs. The same texts in
// UTF-8 read as before, and the scan refuses them at its limits.
TEST(OrkDocumentParse, RefusesTextsExpatWouldReadAsUtf16) {
  namespace u = support::utf16;
  // The same root in UTF-16. `flat` holds 300 empty elements inside one element and `deep` nests
  // 70 levels, so in UTF-8 each of them breaks one of the lowered limits.
  const std::u16string root = u"<openrocket version=\"1.11\" creator=\"c\">";
  const std::u16string flat = root + u::in_quote_named(u::repeated(u"<b/>", 300)) + u"</openrocket>";
  const std::u16string deep =
      root + u::in_quote_named(u::repeated(u"<a>", 70) + u::repeated(u"</a>", 70)) + u"</openrocket>";
  // The default nesting limit with the node limit lowered to 200, so 300 elements pass it. The
  // last field is true here and false in `unscanned` further down.
  const Limits lowered{nesting_limit, 200, true};
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // In either byte order, with or without leading white space, UTF-16 is refused as not UTF-8
  // before any limit is judged. The UTF-8 depth error counts the root, the quote-named element and
  // 70 levels: 72.
  const std::vector<Case> cases = {
      {"many elements, UTF-16LE", u::le(flat), "the design document is not UTF-8"},
      {"deep, UTF-16LE", u::le(deep), "the design document is not UTF-8"},
      {"many elements, UTF-16BE", u::be(flat), "the design document is not UTF-8"},
      {"UTF-16BE after white space", u::be(u"\n\t" + flat), "the design document is not UTF-8"},
      // Zero bytes that are no UTF-16 markup are a NUL where it stands.
      {"zero bytes, then markup", std::string(2, '\0') + u::utf8(flat),
       "the design document is not XML: a NUL byte, which XML does not allow (line 1, column 1)"},
      {"many elements, UTF-8", u::utf8(flat),
       "the design document holds more than 200 XML nodes (elements, attributes, comments and processing "
       "instructions), past the limit"},
      {"deep, UTF-8", u::utf8(deep), "elements nest 72 deep, past the limit of 64"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::error_of(parse_within(c.text, lowered), "(read)"), c.error) << c.name;
  }
  // Within the limits the UTF-8 text reads as it always has.
  auto read = Document::parse(u::utf8(flat));
  ASSERT_TRUE(read) << read.error().to_string();
  // The 300 elements sit inside the root's first child, the quote-named element, not in the root
  // itself.
  EXPECT_EQ(std::get<Element>(read->value.root.children.at(0).value).children.size(), 300u);
}

// A design whose elements nest `levels` deep (2 or more): under the root a chain of components,
// each beside a few properties, the last holding text.
std::string design_of(int levels) {
  std::string open = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + root_open + "\n";
  std::string close = "</openrocket>\n";
  // Each pass opens one more level. With levels 3, the passes for 2 and 3 give root > component >
  // component, three deep, and the innermost component holds "text".
  for (int level = 2; level <= levels; ++level) {
    open += "<name>part</name>\n<length>0.1</length>\n<flag/>\n<component>\n";
    close = "</component>\n" + close;
  }
  return open + "text\n" + close;
}

// Read as bytes, UTF-16 hides every "/>" and "</", so each tag seems to open an element: a
// design saved as UTF-16 is refused as not UTF-8 at any depth, not as nested too deep.
TEST(OrkDocumentParse, RefusesUtf16DesignsOfAnyDepthAsNotUtf8) {
  namespace u = support::utf16;
  // One UTF-16 form to try: `encode` turns the widened text, with `mark` placed before it, into
  // bytes.
  struct Form {
    std::string name;
    std::string (*encode)(std::u16string_view);
    std::u16string mark;
  };
  const Form forms[] = {
      {"UTF-16LE", u::le, u""},
      {"UTF-16LE with its byte-order mark", u::le, u"\uFEFF"},
      {"UTF-16BE", u::be, u""},
      {"UTF-16BE with its byte-order mark", u::be, u"\uFEFF"},
  };
  // Depths 2 and 30 both read in UTF-8, so a refusal of the UTF-16 form cannot come from the depth
  // limit.
  for (const int levels : {2, 30}) {
    const std::string text = design_of(levels);
    auto utf8 = Document::parse(text);
    ASSERT_TRUE(utf8) << utf8.error().to_string();
    // The tree read from the UTF-8 text must nest exactly `levels` deep, which confirms that
    // design_of built the intended depth.
    ASSERT_EQ(measure(utf8->value.root).deepest, static_cast<std::uint64_t>(levels));
    for (const Form& form : forms) {
      EXPECT_EQ(error_of(form.encode(form.mark + u::widened(text))), "the design document is not UTF-8")
          << form.name << ", " << levels << " levels";
    }
  }
}

// A NUL is placed as expat places a byte it refuses: lines end at LF, CR or CR LF, and columns
// count characters.
TEST(OrkDocumentParse, PlacesANulWhereExpatPlacesAnInvalidByte) {
  // The heads put LF, a lone CR, CR LF and two multibyte UTF-8 characters before the bad byte, and
  // the last head puts line ends inside the root's start tag.
  const std::vector<std::string> heads = {
      root_open + "<a>",
      root_open + "\r\n<a>\r\r\n\n\xC3\xA9\xE2\x98\xBA x",
      root_open + "\r",
      "<openrocket\n version=\"1.0\"\r creator=\"c\"/>\r\n ",
  };
  const std::string tail = "</a></openrocket>";
  for (const std::string& head : heads) {
    // The same text once with a NUL and once with byte 0x01 in the same place. expat refuses 0x01
    // itself, so the place it reports is the one the NUL's place must match.
    const std::string nul = error_of(head + '\0' + tail);
    const std::string invalid = error_of(head + '\x01' + tail);
    ASSERT_TRUE(
        nul.starts_with("the design document is not XML: a NUL byte, which XML does not allow (line "))
        << nul;
    ASSERT_TRUE(invalid.starts_with("the design document is not XML: not well-formed (invalid token) (line "))
        << invalid;
    // Only the trailing " (line L, column C)" parts are compared, since the two messages differ
    // before them.
    EXPECT_EQ(nul.substr(nul.rfind(" (line ")), invalid.substr(invalid.rfind(" (line "))) << head;
  }
}

// Past the checks before it, expat's own count holds the limits and lets a text within them
// through.
TEST(OrkDocumentParse, TheXmlReaderCountsNodesAndDepthItself) {
  namespace u = support::utf16;
  const std::u16string root = u"<openrocket version=\"1.11\" creator=\"c\">";
  const auto document = [&](std::u16string_view inside) {
    return u::le(root + std::u16string(inside) + u"</openrocket>");
  };
  // The last field is false here. These UTF-16 cases reach expat, which reads them, so only
  // expat's own counts can refuse them.
  const Limits unscanned{nesting_limit, 200, false};
  const std::string too_many =
      "the design document holds more than 200 XML nodes (elements, attributes, comments and processing "
      "instructions), past the limit";
  struct Case {
    std::string text;
    std::string error;
  };
  // Each repeat in the second case holds four nodes (an element, its attribute, a comment and an
  // instruction), so 100 repeats make 400. expat stops at the first level past the limit, so 70
  // nested levels report 65, while the scan reports the whole depth. The last case nests the root
  // and 63 levels, 64 deep, and reads.
  const std::vector<Case> cases = {
      {document(u::in_quote_named(u::repeated(u"<b/>", 300))), too_many},
      {document(u::in_quote_named(u::repeated(u"<b x='1'/><!-- --><?p?>", 100))), too_many},
      {document(u::repeated(u"<a>", 70) + u::repeated(u"</a>", 70)),
       "elements nest 65 deep, past the limit of 64"},
      // The root and its two attributes, the quote-named element and 196 more: 200 nodes.
      {document(u::in_quote_named(u::repeated(u"<b/>", 196))), "(read)"},
      {document(u::repeated(u"<a>", 63) + u::repeated(u"</a>", 63)), "(read)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(support::error_of(parse_within(c.text, unscanned), "(read)"), c.error);
}

// Versions 1.0 to 1.11 read with no note, even with a leading zero. 1.12 brings the newer-version
// note, and 2.0 and 0.9 bring the unknown-version note, each on `openrocket`.
TEST(OrkDocumentParse, NotesVersionCreatorAndNamespacesInThatOrder) {
  struct Case {
    std::string version;
    std::string note;  // empty for none
  };
  const std::vector<Case> cases = {
      {"1.11", ""},
      {"1.0", ""},
      {"01.09", ""},
      {"1.12",
       "schema version 1.12 is newer than 1.11, the newest this reader knows; it was read as far as it is "
       "understood"},
      {"2.0",
       "schema version 2.0 is not one this reader knows (1.0 to 1.11); it was read as far as it is "
       "understood"},
      {"0.9",
       "schema version 0.9 is not one this reader knows (1.0 to 1.11); it was read as far as it is "
       "understood"},
  };
  for (const Case& c : cases) {
    const auto w = warnings_of("<openrocket version=\"" + c.version + "\" creator=\"c\"/>");
    if (c.note.empty()) {
      EXPECT_TRUE(w.empty()) << c.version;
    } else {
      EXPECT_EQ(w, std::vector<Warning>{Warning::create("openrocket", 2, c.note)}) << c.version;
    }
  }
  // The leading zero is not kept: 01.09 is stored as {1, 9} and written back as "1.9".
  auto v = Document::parse(R"(<openrocket version="01.09" creator="OpenRocket 24.12"/>)");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->value.version, (SchemaVersion{1, 9}));
  EXPECT_EQ(v->value.version.to_string(), "1.9");
  EXPECT_EQ(v->value.creator, "OpenRocket 24.12");

  // A namespaced root with no creator and a comment brings every root note at once, and the
  // expected list fixes their order: version, creator, namespaces, then the comment. The prefix is
  // dropped, so the root's name is plain `openrocket`.
  auto all = Document::parse(R"(<o:openrocket xmlns:o="urn:o" version="2.0"><!--c--></o:openrocket>)");
  ASSERT_TRUE(all) << all.error().to_string();
  EXPECT_EQ(all->value.root.name, "openrocket");
  EXPECT_EQ(all->value.creator, std::nullopt);
  const std::vector<Warning> expected = {
      Warning::create(
          "openrocket", 2,
          "schema version 2.0 is not one this reader knows (1.0 to 1.11); it was read as far as it "
          "is understood"),
      Warning::create("openrocket", 2,
                      "the root element has no `creator` attribute, so the program that wrote this design is "
                      "unknown"),
      Warning::create(
          "openrocket", 1,
          "this document declares XML namespaces; prefixes and declarations are dropped, and two "
          "attributes that differ only by prefix become one. No `.ork` OpenRocket writes uses them"),
      Warning::create("openrocket", 1, "an XML comment was dropped; `.ork` carries no meaning in comments"),
  };
  EXPECT_EQ(all->warnings, expected);
}

// `p:x` and `q:x` both stay, in document order, under the bare name x, while the xmlns
// declarations are dropped. attribute("x") returns the first match, and a single warning is
// expected.
TEST(OrkDocumentParse, KeepsAttributesThatDifferOnlyByPrefix) {
  auto d = Document::parse(
      R"(<openrocket xmlns:p="urn:p" xmlns:q="urn:q" p:x="1" q:x="2" version="1.0" creator="c"/>)");
  ASSERT_TRUE(d) << d.error().to_string();
  const std::vector<Attribute> expected = {{"x", "1"}, {"x", "2"}, {"version", "1.0"}, {"creator", "c"}};
  EXPECT_EQ(d->value.root.attributes, expected);
  EXPECT_EQ(d->value.root.attribute("x"), "1");
  EXPECT_EQ(d->warnings.size(), 1u);
}

TEST(OrkDocumentParse, DropsCommentsAndInstructionsWhereTheyStand) {
  const auto w = warnings_of(
      "<!--before--><?pi before?>" + root_open +
      "<rocket><subcomponents><stage><subcomponents><nosecone><!-- why --><length>0.1</length></nosecone>"
      "</subcomponents></stage></subcomponents></rocket><?pi x?></openrocket><!--after-->");
  const std::vector<Warning> expected = {
      Warning::create("openrocket/rocket/subcomponents/stage/subcomponents/nosecone", 1,
                      "an XML comment was dropped; `.ork` carries no meaning in comments"),
      Warning::create("openrocket", 1, "an XML processing instruction was dropped"),
  };
  EXPECT_EQ(w, expected);
}

// Comments and instructions split text into pieces, while CDATA and character references do not. A
// white-space-only piece, the no-break space included, is dropped when its element also holds
// elements but is kept as an element's only content. Kept pieces with no element between them join
// into one text node, and an empty piece leaves no node.
TEST(OrkDocumentParse, KeepsTextAsWrittenAndDropsIndentation) {
  struct Case {
    std::string inside;
    std::vector<Node> children;
  };
  const std::vector<Case> cases = {
      {"<a>  0.5 </a>", {element("a", {text("  0.5 ")})}},
      {"<a>one<!--c-->two<?p?>three</a>", {element("a", {text("onetwothree")})}},
      {"<a>\n  <b/>\n  <c>x</c>\n</a>", {element("a", {element("b"), element("c", {text("x")})})}},
      // pieces are judged whole: white space around a non-white piece stays
      {"<a> x <b/> \n</a>", {element("a", {text(" x "), element("b")})}},
      {"<a> <![CDATA[x]]> <b/></a>", {element("a", {text(" x "), element("b")})}},
      {"<a> &#65; <b/></a>", {element("a", {text(" A "), element("b")})}},
      {"<a>x<!--c--> <b/> <!--d-->y</a>", {element("a", {text("x"), element("b"), text("y")})}},
      {"<a>\xC2\xA0<b/></a>", {element("a", {element("b")})}},  // Unicode white space
      {"<a>\xC2\xA0</a>", {element("a", {text("\xC2\xA0")})}},
      {"<a>0.<b/>3</a>", {element("a", {text("0."), element("b"), text("3")})}},
      {"<a><![CDATA[]]></a>", {element("a")}},
      {"<a>x &amp; &lt;y&gt; &#x263A;</a>", {element("a", {text("x & <y> \xE2\x98\xBA")})}},
  };
  for (const Case& c : cases) EXPECT_EQ(root_of(c.inside).children, c.children) << c.inside;

  // text() joins only the element's own text nodes, "0." and "3", skipping the "9" of the `b`
  // child. child() gives a child element of that name, or nullptr when there is none.
  const Element a = std::get<Element>(root_of("<a>0.<b>9</b>3</a>").children.at(0).value);
  EXPECT_EQ(a.text(), "0.3");
  EXPECT_EQ(a.child("b")->text(), "9");
  EXPECT_EQ(a.child("c"), nullptr);
}

// The encoding declaration is not followed: the creator's bytes come through unchanged, read as
// UTF-8.
TEST(OrkDocumentParse, ReadsTheTextAsUtf8WhateverItsDeclaration) {
  auto d = Document::parse(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><openrocket version=\"1.0\" "
      "creator=\"Caf\xC3\xA9\"/>");
  ASSERT_TRUE(d) << d.error().to_string();
  EXPECT_EQ(d->value.creator, "Caf\xC3\xA9");
}

// The lookups run inside reads::recording, which returns the lambda's result and the set of names
// asked for. A lookup that finds nothing is recorded too, and of the two `a` attributes the first,
// "1", is returned.
TEST(OrkDocumentElement, AttributeNotesTheAskFoundOrNot) {
  const Element e{"e", {{"a", "1"}, {"a", "2"}}, {}};
  auto [found, set] = reads::recording([&] {
    const bool missing = !e.attribute("b").has_value();
    return missing && e.attribute("a") == "1";
  });
  EXPECT_TRUE(found);
  EXPECT_TRUE(reads::asked(set, e, "@a"));
  EXPECT_TRUE(reads::asked(set, e, "@b"));
}

}  // namespace
}  // namespace qel_io::ork::document
